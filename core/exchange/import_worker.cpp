#include "core/exchange/import_worker.h"

#include "core/engine/subscribe.h"
#include "core/state/app_state.h"
#include "core/store/stored_json.h"
#include "core/text/address.h"
#include "core/text/ascii.h"
#include "platform/files.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace quillet {

namespace {
// Fetches wait on the network, not on the processor: a few at once keep a long list short.
constexpr std::size_t kFeedsAtOnce = 8;
// The most feeds fetched and waiting for their turn to be filed: enough that the feeds
// behind a stalled one are fetched meanwhile (stalled ones among them side by side).
constexpr std::size_t kFetchedAhead = 100;
// The most memory the parses waiting in memory to be filed may hold, so that a list of
// large podcast feeds costs what a few of them cost; the parses beyond it wait on disk.
constexpr std::size_t kFetchedAheadBytes = 64u << 20;
// How long the filing waits for a fetch before it takes the server for a slow or dead
// one and lets the fetching run ahead beyond that room. A live server's answer that is
// merely on its way comes sooner, and is not worth setting the next parses aside for.
constexpr auto kSlowFetch = std::chrono::seconds(1);

std::optional<std::string> name_of(const std::optional<std::string>& title) {
    if (!title || text::trim_blanks(*title).empty()) return std::nullopt;
    return title;
}

struct entry_outcome {
    subscribe_outcome outcome = subscribe_outcome::stopped;
    std::string message;
    std::string unreadable_because;
    bool declined = false;
};

// A parse waiting on disk in its stored form, with what that form leaves out and the
// memory it holds once read back.
struct parse_on_disk {
    platform::unnamed_file file;
    std::string bozo_exception;
    bool entries_cut = false;
    std::size_t bytes = 0;
};

// Sets the parse aside in a file that no kill can leave behind: in the save path, else
// in the system's temporary folder; nothing when neither can take one.
std::optional<parse_on_disk> set_aside(const parsed_feed& feed, std::size_t bytes, const fs::path& save_path) {
    std::error_code ec;
    for (const fs::path& folder : {save_path, fs::temp_directory_path(ec)}) {
        auto file = platform::unnamed_file::make(folder, [&](std::ostream& out) { write_stored_form(out, feed); });
        if (file) return parse_on_disk{std::move(*file), feed.bozo_exception, feed.entries_cut, bytes};
    }
    return std::nullopt;
}

std::shared_ptr<const parsed_feed> read_back(const parse_on_disk& aside) {
    parsed_feed feed = parsed_feed_from_json(parse_stored_json(aside.file.read()));
    feed.bozo_exception = aside.bozo_exception;
    feed.entries_cut = aside.entries_cut;
    return std::make_shared<const parsed_feed>(std::move(feed));
}

// A feed fetched and waiting for its turn: its parse in memory, with the memory it
// holds, or on disk.
struct fetched_entry {
    fetched_subscription subscription = {};
    std::size_t bytes = 0;
    std::optional<parse_on_disk> aside = {};

    // Reads a parse set aside back into memory; one that cannot be read ends the entry.
    void bring_back() {
        try {
            subscription.feed = read_back(*aside);
        } catch (const std::exception& e) {
            subscription.ended = subscribe_result{subscribe_outcome::failed, {}, {}, e.what()};
        }
        aside.reset();
    }
};

// The fetching threads take the entries in the list's order, each entry one thread's
// alone, and run ahead of the filing by at most kFetchedAhead entries. The calling
// thread files the fetched feeds strictly in the list's order, so the tree and a later
// export keep it. The fetching runs ahead while the parses waiting leave room in memory
// (kFetchedAheadBytes), and as far as the window reaches while the filing waits for a
// slow fetch: a slow or dead server then holds up the filing but no fetch, the waits of
// several overlap, and what arrives beyond the room waits on disk. As the filing makes
// room, the fetching threads read those parses back in the list's order ahead of it.
class importer {
public:
    importer(app_state& state, const std::vector<import_entry>& entries, const taken_name_question& ask,
             std::stop_token stop, std::atomic<std::size_t>& handled, long stall_seconds)
        : state_(state), entries_(entries), ask_(ask), stop_(std::move(stop)), handled_(handled),
          requests_(entries.size()), fetched_(entries.size()), outcomes_(entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) requests_[i] = request_for(entries[i], stall_seconds);
    }

    import_report run() {
        {
            std::vector<std::jthread> fetchers;
            const std::size_t threads = std::min(kFeedsAtOnce, entries_.size());
            for (std::size_t i = 0; i < threads; ++i) fetchers.emplace_back([this] { fetch_entries(); });
            file_entries();
        }
        return report();
    }

private:
    static subscription_request request_for(const import_entry& entry, long stall_seconds) {
        subscription_request request{entry.address, std::nullopt, name_of(entry.title)};
        request.numbering = taken_name_numbering::joined;
        request.file_unreadable = true;
        request.stall_seconds = stall_seconds;
        return request;
    }

    // One piece of a fetching thread's work: an entry to fetch, or one to read back.
    struct task {
        std::size_t entry;
        std::optional<fetched_entry> to_bring_back = {};
        bool beyond_room = false;  // fetched while the parses waiting fill their room
    };

    void fetch_entries() {
        while (auto next = next_task()) {
            fetched_entry got;
            if (next->to_bring_back) {
                got = std::move(*next->to_bring_back);
                got.bring_back();
            } else {
                got.subscription = fetch_one(next->entry);
                keep_or_set_aside(next->entry, next->beyond_room, got);
            }
            {
                const std::lock_guard lock(mu_);
                // The room taken for a parse that could not be read back is given back.
                if (!got.subscription.feed) bytes_ahead_ -= std::exchange(got.bytes, 0);
                fetched_[next->entry] = std::move(got);
            }
            changed_.notify_all();
        }
    }

    // A fetch started within the room in memory keeps its parse there, as does the one the
    // filing waits for. One started beyond it keeps its parse there only if the room has
    // been made meanwhile, and else sets it aside on disk; where no file can be had, it
    // stays in memory all the same.
    void keep_or_set_aside(std::size_t i, bool beyond_room, fetched_entry& got) {
        if (!got.subscription.feed) return;
        const std::size_t bytes = held_bytes(*got.subscription.feed);
        if (beyond_room && !room_in_memory(i, bytes)) {
            got.aside = set_aside(*got.subscription.feed, bytes, state_.store.root());
            if (got.aside) {
                got.subscription.feed.reset();
                return;
            }
        }
        const std::lock_guard lock(mu_);
        bytes_ahead_ += bytes;
        got.bytes = bytes;
    }

    bool room_in_memory(std::size_t i, std::size_t bytes) {
        const std::lock_guard lock(mu_);
        return i == filed_ || bytes_ahead_ + bytes <= kFetchedAheadBytes;
    }

    // The next piece of work: the first parse set aside once it has room in memory,
    // else the next entry once it may be fetched. Nothing when every entry is taken and
    // none waits on disk, or at a stop request.
    std::optional<task> next_task() {
        std::unique_lock lock(mu_);
        std::optional<task> found;
        const bool ready = changed_.wait(lock, stop_, [&] {
            found = bring_back_task();
            if (!found && may_fetch_next()) found = task{next_++, {}, bytes_ahead_ >= kFetchedAheadBytes};
            return found || (next_ >= entries_.size() && !first_aside());
        });
        if (!ready) return std::nullopt;
        return found;
    }

    bool may_fetch_next() const {
        if (next_ >= entries_.size() || next_ >= filed_ + kFetchedAhead) return false;
        return bytes_ahead_ < kFetchedAheadBytes || filing_waits_long_;
    }

    // The first parse waiting on disk, taken out of the window with its room in memory;
    // the filing waits for it meanwhile as for a fetch.
    std::optional<task> bring_back_task() {
        const auto i = first_aside();
        if (!i || bytes_ahead_ + fetched_[*i]->aside->bytes > kFetchedAheadBytes) return std::nullopt;
        task t{*i, std::move(fetched_[*i])};
        fetched_[*i].reset();
        t.to_bring_back->bytes = t.to_bring_back->aside->bytes;
        bytes_ahead_ += t.to_bring_back->bytes;
        return t;
    }

    std::optional<std::size_t> first_aside() const {
        for (std::size_t i = filed_; i < next_; ++i)
            if (fetched_[i] && fetched_[i]->aside) return i;
        return std::nullopt;
    }

    fetched_subscription fetch_one(std::size_t i) {
        try {
            return fetch_subscription(state_.store, state_.run.version, requests_[i], stop_);
        } catch (const std::exception& e) {
            return {.ended = subscribe_result{subscribe_outcome::failed, {}, {}, e.what()}};
        }
    }

    void file_entries() {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            auto got = take_fetched(i);
            if (!got) return;
            outcomes_[i] = file_one(i, *got);
            {
                const std::lock_guard lock(mu_);
                filed_ = i + 1;
                bytes_ahead_ -= got->bytes;
            }
            changed_.notify_all();
            handled_.store(i + 1);
        }
    }

    // Waits for the entry's fetch, letting the fetching run ahead once it is slow; nothing
    // at a stop request. A parse in memory leaves the window with it, but counts until it is filed.
    std::optional<fetched_entry> take_fetched(std::size_t i) {
        std::unique_lock lock(mu_);
        const auto fetched = [&] { return fetched_[i].has_value(); };
        if (!changed_.wait_for(lock, stop_, kSlowFetch, fetched)) {
            filing_waits_long_ = true;
            changed_.notify_all();
            changed_.wait(lock, stop_, fetched);
            filing_waits_long_ = false;
        }
        if (!fetched()) return std::nullopt;
        std::optional<fetched_entry> got = std::move(fetched_[i]);
        fetched_[i].reset();
        return got;
    }

    entry_outcome file_one(std::size_t i, fetched_entry& fetched) {
        entry_outcome out;
        try {
            if (fetched.aside) fetched.bring_back();
            const fetched_subscription& got = fetched.subscription;
            subscription_request request = requests_[i];
            if (ask_) request.confirm_taken_name = [&](const std::string& folder) { return confirm(folder, out); };
            const subscribe_result result = file_subscription(state_.store, got, request, stop_);
            out.outcome = result.outcome;
            out.message = result.message;
            if (result.outcome == subscribe_outcome::filed) out.unreadable_because = got.unreadable_because;
        } catch (const std::exception& e) {
            out.outcome = subscribe_outcome::failed;
            out.message = e.what();
        }
        return out;
    }

    bool confirm(const std::string& folder, entry_outcome& out) {
        if (stop_.stop_requested()) return false;
        bool yes = false;
        try {
            yes = ask_(folder);
        } catch (const std::exception&) {
        }
        out.declined = !yes;
        return yes;
    }

    import_report report() const {
        import_report r;
        r.stopped = stop_.stop_requested();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const entry_outcome& o = outcomes_[i];
            const std::string shown_address = text::without_userinfo(entries_[i].address);
            switch (o.outcome) {
                case subscribe_outcome::filed:
                    ++r.imported;
                    if (!o.unreadable_because.empty()) r.unreadable.push_back({shown_address, o.unreadable_because});
                    break;
                case subscribe_outcome::already_subscribed: ++r.already_subscribed; break;
                case subscribe_outcome::failed: r.failures.push_back({shown_address, o.message}); break;
                case subscribe_outcome::stopped:
                    if (o.declined) ++r.declined;
                    break;
            }
        }
        return r;
    }

    app_state& state_;
    const std::vector<import_entry>& entries_;
    const taken_name_question& ask_;
    std::stop_token stop_;
    std::atomic<std::size_t>& handled_;
    std::vector<subscription_request> requests_;
    std::mutex mu_;
    std::condition_variable_any changed_;  // an entry was fetched, read back or filed, or the filing waits
    std::size_t next_ = 0;                 // the next entry to fetch
    std::size_t filed_ = 0;                // every entry before this one is filed
    std::size_t bytes_ahead_ = 0;          // held by the parses fetched and not filed yet
    // The filing has waited kSlowFetch or longer for its next entry: a slow fetch, as a
    // parse is read back well within that.
    bool filing_waits_long_ = false;
    std::vector<std::optional<fetched_entry>> fetched_;  // fetched and waiting to be filed
    std::vector<entry_outcome> outcomes_;
};
}  // namespace

import_report import_feeds(app_state& state, const std::vector<import_entry>& entries, const taken_name_question& ask,
                           std::stop_token stop, std::atomic<std::size_t>& handled, long stall_seconds) {
    return importer(state, entries, ask, std::move(stop), handled, stall_seconds).run();
}

namespace {
std::string listed_failures(const std::vector<import_failure>& failures) {
    std::vector<std::string> lines;
    for (const auto& f : failures) lines.push_back(f.address + ": " + f.reason);
    return listed_lines(lines);
}
}  // namespace

std::string import_report_message(const import_report& report) {
    std::string text = std::to_string(report.imported) + " feeds were imported.";
    if (!report.unreadable.empty())
        text += "\n\n" + std::to_string(report.unreadable.size()) +
                " of them could not be read just now and will be checked again later:\n" + listed_failures(report.unreadable);
    if (report.already_subscribed)
        text += "\n\n" + std::to_string(report.already_subscribed) +
                " of the feeds were subscribed already and were left as they were.";
    if (report.declined)
        text += "\n\n" + std::to_string(report.declined) + " feeds were not added, as you chose.";
    if (!report.failures.empty()) {
        text += "\n\nThese feeds could not be imported:\n" + listed_failures(report.failures);
    }
    return text;
}

}  // namespace quillet
