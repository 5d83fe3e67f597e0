// The benchmark corpus of ../shared/bench: 1,000 real-sized feeds and one big feed,
// generated at run time into a temporary folder that is removed at exit. Benchmarks
// that need it report themselves skipped when ../shared is absent.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quillet::bench {

struct feed_corpus {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> feeds;  // in number order
    std::filesystem::path big;
};

inline constexpr int kCorpusFeeds = 1000;

namespace detail {
inline std::optional<std::filesystem::path> generator() {
    const char* shared = std::getenv("QUILLET_SHARED_DIR");
    const std::filesystem::path dir = shared ? shared : QUILLET_DEFAULT_SHARED_DIR;
    std::error_code ec;
    const auto script = dir / "bench" / "gen_feeds.py";
    if (!std::filesystem::is_regular_file(script, ec)) return std::nullopt;
    return script;
}

struct generated {
    std::optional<feed_corpus> corpus;
    generated() {
        const auto script = generator();
        if (!script) return;
        char pattern[] = "/tmp/quillet-corpus-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        feed_corpus c;
        c.folder = pattern;
        const std::string command = "python3 '" + script->string() + "' " + std::to_string(kCorpusFeeds) + " '" +
                                    c.folder.string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0) return;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(c.folder / "feeds", ec))
            c.feeds.push_back(entry.path());
        std::sort(c.feeds.begin(), c.feeds.end());
        c.big = c.folder / "big.xml";
        if (c.feeds.size() == kCorpusFeeds) corpus = std::move(c);
    }
    ~generated() {
        if (!corpus) return;
        std::error_code ec;
        std::filesystem::remove_all(corpus->folder, ec);
    }
};
}  // namespace detail

// Generated on first use; nothing when ../shared/bench is absent or the generator failed.
inline const feed_corpus* corpus() {
    static const detail::generated made;
    return made.corpus ? &*made.corpus : nullptr;
}

inline std::string read_whole_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

namespace detail {
inline double status_mib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
    return 0;
}
}  // namespace detail

// Resident memory now, and its peak since the last reset (the kernel's high-water mark), in MiB.
inline double rss_mib() { return detail::status_mib("VmRSS:"); }
inline double peak_rss_mib() { return detail::status_mib("VmHWM:"); }

// Gives freed memory back and starts a new high-water mark, so that one benchmark's
// peak is not another's.
inline void reset_peak_rss() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace quillet::bench
