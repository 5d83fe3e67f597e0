#include "core/exchange/import_worker.h"

#include "core/engine/subscribe.h"
#include "core/state/app_state.h"
#include "core/text/address.h"
#include "core/text/ascii.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace quillet {

namespace {
// Fetches wait on the network, not on the processor: a few at once keep a long list short.
constexpr std::size_t kFeedsAtOnce = 8;
// The most feeds fetched and waiting for their turn to be filed: enough that the feeds
// behind a stalled one are fetched meanwhile (stalled ones among them side by side),
// few enough that their parses held in memory stay within reason.
constexpr std::size_t kFetchedAhead = 100;
// The most memory the parses waiting to be filed may hold, so that a list of large
// podcast feeds costs what a few of them cost. The fetches under way when it is reached
// still add theirs.
constexpr std::size_t kFetchedAheadBytes = 64u << 20;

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

// A feed fetched and waiting for its turn, with the memory its parse holds.
struct fetched_entry {
    fetched_subscription subscription;
    std::size_t bytes = 0;
};

// The fetching threads take the entries in the list's order, each entry one thread's
// alone, and run ahead of the filing by at most kFetchedAhead entries, and only while
// the parses waiting hold less than kFetchedAheadBytes. The calling thread files the
// fetched feeds strictly in the list's order, so the tree and a later export keep it,
// and a feed that stalls holds up the filing but no fetch until that memory is full.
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

    void fetch_entries() {
        while (const auto i = next_to_fetch()) {
            fetched_subscription got = fetch_one(*i);
            const std::size_t bytes = got.feed ? held_bytes(*got.feed) : 0;
            {
                const std::lock_guard lock(mu_);
                bytes_ahead_ += bytes;
                fetched_[*i] = fetched_entry{std::move(got), bytes};
            }
            changed_.notify_all();
        }
    }

    // The next entry to fetch once it is within reach of the filing; nothing when all are
    // taken or a stop is requested.
    std::optional<std::size_t> next_to_fetch() {
        std::unique_lock lock(mu_);
        // Once the filing has caught up with the fetching nothing waits and nothing is
        // held, so the entry the filing waits for is always within reach.
        const bool within_reach = changed_.wait(lock, stop_, [&] {
            return next_ >= entries_.size() || (next_ < filed_ + kFetchedAhead && bytes_ahead_ < kFetchedAheadBytes);
        });
        if (!within_reach || next_ >= entries_.size()) return std::nullopt;
        return next_++;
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
            const auto got = take_fetched(i);
            if (!got) return;
            outcomes_[i] = file_one(i, got->subscription);
            {
                const std::lock_guard lock(mu_);
                filed_ = i + 1;
                bytes_ahead_ -= got->bytes;
            }
            changed_.notify_all();
            handled_.store(i + 1);
        }
    }

    // Waits for the entry's fetch; nothing at a stop request. The parse leaves the window
    // with it, but counts until it is filed.
    std::optional<fetched_entry> take_fetched(std::size_t i) {
        std::unique_lock lock(mu_);
        if (!changed_.wait(lock, stop_, [&] { return fetched_[i].has_value(); })) return std::nullopt;
        std::optional<fetched_entry> got = std::move(fetched_[i]);
        fetched_[i].reset();
        return got;
    }

    entry_outcome file_one(std::size_t i, const fetched_subscription& got) {
        entry_outcome out;
        try {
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
    std::condition_variable_any changed_;  // an entry was fetched or filed
    std::size_t next_ = 0;                 // the next entry to fetch
    std::size_t filed_ = 0;                // every entry before this one is filed
    std::size_t bytes_ahead_ = 0;          // held by the parses fetched and not filed yet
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
