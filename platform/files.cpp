#include "platform/files.h"

#include "platform/process.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>
#include <sys/stat.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace quillet::platform {

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {
// The longest name a Linux file system takes, in bytes.
constexpr std::size_t kNameMax = 255;

// Marks a file being written: "<name>.tmp<pid>-<thread>".
constexpr std::string_view kFileMark = ".tmp";
// Marks a folder being made: "<name>~tmp<pid>-<thread>". A folder's name is often a title,
// which may well end in ".tmp12-3", but the store never puts a "~" into one, so no folder
// it made can be taken for one still being made.
constexpr std::string_view kFolderMark = "~tmp";

// One per writer, found again by remove_abandoned_writes and remove_abandoned_folders. A
// name near the longest keeps only its start, so the temporary fits.
fs::path temporary_name(const fs::path& path, std::string_view mark) {
    const std::string suffix = std::string(mark) + std::to_string(::getpid()) + "-" +
                               std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::string name = path.filename().string();
    name.resize(std::min(name.size(), kNameMax - suffix.size()));
    return path.parent_path() / (name + suffix);
}
}  // namespace

void write_file_atomically(const fs::path& path, std::string_view content) {
    const fs::path tmp = temporary_name(path, kFileMark);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw file_error("Could not write " + path.string() + ".");
    const bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw file_error("Could not write " + path.string() + ".");
    }
}

void write_cache_file(const fs::path& path, const std::function<void(std::ostream&)>& write) {
    const fs::path tmp = temporary_name(path, kFileMark);
    bool ok = false;
    try {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out) write(out);
        out.close();
        ok = !out.fail();
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw file_error("Could not write " + path.string() + ".");
    }
}

bool rename_without_replacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    // A file system that cannot do it in one step.
    if (fs::exists(fs::symlink_status(to, ec))) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    fs::rename(from, to, ec);
    return !ec;
}

bool make_folder_atomically(const fs::path& folder, const std::function<void(const fs::path& temporary)>& fill) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder, ec))) return false;
    fs::create_directories(folder.parent_path(), ec);  // missing parents are made as they always were
    const fs::path tmp = temporary_name(folder, kFolderMark);
    if (::mkdir(tmp.c_str(), 0777) != 0) throw file_error("Could not make " + folder.string() + ".");
    try {
        fill(tmp);
    } catch (...) {
        fs::remove_all(tmp, ec);
        throw;
    }
    if (rename_without_replacing(tmp, folder, ec)) return true;
    const bool taken = ec == std::errc::file_exists;
    fs::remove_all(tmp, ec);
    if (!taken) throw file_error("Could not make " + folder.string() + ".");
    return false;
}

namespace {
// The pid in "<name><mark><pid>-<digits>", when the name has that form for a name `written` takes.
std::optional<int> writer_of(const std::string& file_name, std::string_view mark,
                             const std::function<bool(std::string_view)>& written) {
    const auto tmp = file_name.rfind(mark);
    if (tmp == std::string::npos || !written(std::string_view(file_name).substr(0, tmp))) return std::nullopt;
    const std::string rest = file_name.substr(tmp + mark.size());
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return std::nullopt;
    const auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)) || dash > 9) return std::nullopt;
    return std::stoi(rest.substr(0, dash));
}
}  // namespace

namespace {
bool one_of(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Our own pid is no live writer: nothing is written before the temporaries are cleared, so
// one with it was left by an earlier run that had the same pid (as runs in a pid namespace do).
bool writer_gone(int pid) { return pid == own_pid() || !process_alive(pid) || !is_our_program(pid); }

// The temporaries in `folder` whose writer is gone: files, or folders, named
// "<name><mark><pid>-<n>" for a name `written` takes; never a link.
std::vector<fs::path> abandoned(const fs::path& folder, std::string_view mark,
                                const std::function<bool(std::string_view)>& written, bool folders) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        const auto status = it->symlink_status(entry_ec);
        if (folders ? !fs::is_directory(status) : !fs::is_regular_file(status)) continue;
        const auto pid = writer_of(it->path().filename().string(), mark, written);
        if (pid && writer_gone(*pid)) found.push_back(it->path());
    }
    return found;
}
}  // namespace

void remove_abandoned_writes(const fs::path& folder, const std::vector<std::string>& names) {
    remove_abandoned_writes(folder, [&](std::string_view name) { return one_of(names, name); });
}

void remove_abandoned_writes(const fs::path& folder, const std::function<bool(std::string_view name)>& written) {
    for (const auto& file : abandoned(folder, kFileMark, written, false)) {
        std::error_code ec;
        fs::remove(file, ec);
    }
}

namespace {
// The entries of a folder that holds nothing but those files, their temporaries and those
// empty folders; nothing when it holds anything else.
std::optional<std::vector<fs::path>> only_made_content(const fs::path& folder, const std::vector<std::string>& files,
                                                       const std::vector<std::string>& empty_folders) {
    const auto one_of_files = [&](std::string_view name) { return one_of(files, name); };
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        const auto status = it->symlink_status(entry_ec);
        const std::string name = it->path().filename().string();
        const bool made_file =
            fs::is_regular_file(status) && (one_of(files, name) || writer_of(name, kFileMark, one_of_files).has_value());
        const bool made_folder = fs::is_directory(status) && one_of(empty_folders, name) &&
                                 fs::is_empty(it->path(), entry_ec) && !entry_ec;
        if (!made_file && !made_folder) return std::nullopt;
        entries.push_back(it->path());
    }
    if (ec) return std::nullopt;
    return entries;
}
}  // namespace

void remove_abandoned_folders(const fs::path& parent, const std::vector<std::string>& files,
                              const std::vector<std::string>& empty_folders) {
    const auto any_name = [](std::string_view name) { return !name.empty(); };
    for (const auto& folder : abandoned(parent, kFolderMark, any_name, true)) {
        const auto entries = only_made_content(folder, files, empty_folders);
        if (!entries) continue;
        // One by one, and folders only while empty: whatever arrived meanwhile stays.
        std::error_code ec;
        for (const auto& entry : *entries) fs::remove(entry, ec);
        fs::remove(folder, ec);
    }
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw file_error("Could not read " + path.string() + ".");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw file_error("Could not read " + path.string() + ".");
    return ss.str();
}

namespace {
// Streams into a file descriptor through a buffer of its own.
class descriptor_output : public std::streambuf {
public:
    explicit descriptor_output(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    bool failed() const { return failed_; }

protected:
    int overflow(int c) override {
        if (!send()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return send() ? 0 : -1; }

private:
    bool send() {
        failed_ = failed_ || !write_all(fd_, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return !failed_;
    }
    int fd_;
    bool failed_ = false;
    std::array<char, 1 << 16> buffer_{};
};
}  // namespace

std::optional<unnamed_file> unnamed_file::make(const fs::path& folder, const std::function<void(std::ostream&)>& write) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    unnamed_file file(fd);
    descriptor_output buffer(fd);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    if (!out || buffer.failed()) return std::nullopt;
    return file;
}

unnamed_file::unnamed_file(unnamed_file&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

unnamed_file& unnamed_file::operator=(unnamed_file&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

unnamed_file::~unnamed_file() {
    if (fd_ >= 0) ::close(fd_);
}

std::string unnamed_file::read() const {
    struct stat about {};
    if (::fstat(fd_, &about) != 0) throw file_error("Could not read a file set aside.");
    std::string content(static_cast<std::size_t>(about.st_size), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::pread(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw file_error("Could not read a file set aside.");
        done += static_cast<std::size_t>(n);
    }
    return content;
}

}  // namespace quillet::platform
