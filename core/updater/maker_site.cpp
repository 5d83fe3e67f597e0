/*
 * Builds the updater's addresses from a base address, a title and a version. The installer's file
 * name is made first, from title, version and build architecture, then encoded into its address;
 * the checksum address is derived from that result.
 */
#include "core/updater/maker_site.h"

#include "core/text/address.h"

namespace quillet::updater {

namespace {

// The base without the slashes a setting may end with, so paths join with one.
std::string joined(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    // The paths given here start with their own slash, so a base with none, one or several at its
    // end gives the same address.
    return std::string(base) + std::string(path);
}

}  // namespace

// Settled when compiling: an i386 build answers "i386" even on a 64-bit system. A target without a
// name here stops the build.
std::string_view package_architecture() {
#if defined(__x86_64__)
    return "amd64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "armhf";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
    return "ppc64el";
#elif defined(__s390x__)
    return "s390x";
#else
#error "No Debian architecture name is known for this target."
#endif
}

std::string version_file_address(std::string_view base, std::string_view title) {
    return joined(base, "/files/update%20files/" + text::percent_encode(std::string(title) + " Version.txt"));
}

std::string installer_file_name(std::string_view title, std::string_view version) {
    return std::string(title) + " v" + std::string(version) + " " + std::string(package_architecture()) + ".deb";
}

std::string installer_address(std::string_view base, std::string_view title, std::string_view version) {
    // Encoded as one value, so blanks in the name cannot break the query.
    return joined(base, "/download.php?file=" + text::percent_encode(installer_file_name(title, version)));
}

// The address ends in the file parameter, so the suffix extends that value: the server is asked
// for the installer's name plus ".sha256".
std::string checksum_address(std::string_view installer) { return std::string(installer) + ".sha256"; }

std::string software_page(std::string_view base) { return joined(base, "/morvanesoftware.php"); }

std::string newsletter_page(std::string_view base) { return joined(base, "/subscribe.php"); }

}  // namespace quillet::updater
