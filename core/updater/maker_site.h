// The updater's addresses on the maker's server, and the names of what it downloads.
// Every outside text reaches an address only percent-encoded.
#pragma once

#include <string>
#include <string_view>

namespace quillet::updater {

// The product title the server files its versions and installers under.
inline constexpr std::string_view kProductTitle = "Quillet RSS";

// The Debian architecture this program was built for ("amd64", "arm64", ...).
std::string_view package_architecture();

// base + "/files/update files/" + title + " Version.txt", blanks and all encoded.
std::string version_file_address(std::string_view base, std::string_view title);

// title + " v" + version + " " + architecture + ".deb"; `version` must be a version.
std::string installer_file_name(std::string_view title, std::string_view version);

// base + "/download.php?file=" + the installer's file name, the whole value encoded.
std::string installer_address(std::string_view base, std::string_view title, std::string_view version);

// Where the installer's SHA-256 is published: beside it, the same address + ".sha256".
std::string checksum_address(std::string_view installer);

// The maker's software page and the newsletter page, opened in the browser.
std::string software_page(std::string_view base);
std::string newsletter_page(std::string_view base);

}  // namespace quillet::updater
