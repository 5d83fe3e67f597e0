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

std::optional<std::string> name_of(const std::optional<std::string>& title) {
    if (!title || text::trim_blanks(*title).empty()) return std::nullopt;
    return title;
}

struct entry_outcome {
    subscribe_outcome outcome = subscribe_outcome::stopped;
    std::string message;
    bool declined = false;
};

// The entries are shared out among the threads; each entry is one thread's alone. The
// fetches run side by side, but each feed is filed only after the feeds before it in
// the list, so the tree and a later export keep the list's order.
class importer {
public:
    importer(app_state& state, const std::vector<import_entry>& entries, const taken_name_question& ask,
             std::stop_token stop, std::atomic<std::size_t>& handled)
        : state_(state), entries_(entries), ask_(ask), stop_(std::move(stop)), handled_(handled),
          outcomes_(entries.size()), finished_(entries.size(), false) {}

    import_report run() {
        {
            std::vector<std::jthread> helpers;
            const std::size_t threads = std::min(kFeedsAtOnce, entries_.size());
            for (std::size_t i = 1; i < threads; ++i) helpers.emplace_back([this] { take_entries(); });
            take_entries();
        }
        return report();
    }

private:
    void take_entries() {
        for (std::size_t i = next_.fetch_add(1); i < entries_.size() && !stop_.stop_requested();
             i = next_.fetch_add(1)) {
            outcomes_[i] = import_one(i);
            finish(i);
            handled_.fetch_add(1);
        }
    }

    entry_outcome import_one(std::size_t i) {
        entry_outcome out;
        try {
            subscription_request request{entries_[i].address, std::nullopt, name_of(entries_[i].title)};
            request.numbering = taken_name_numbering::joined;
            if (ask_) request.confirm_taken_name = [&](const std::string& folder) { return confirm(folder, out); };
            request.wait_to_file = [this, i] { wait_for_turn(i); };
            const subscribe_result result = subscribe(state_.store, state_.run.version, request, stop_);
            out.outcome = result.outcome;
            out.message = result.message;
        } catch (const std::exception& e) {
            out.outcome = subscribe_outcome::failed;
            out.message = e.what();
        }
        return out;
    }

    // Returns once every entry before this one is done, or at a stop request.
    void wait_for_turn(std::size_t i) {
        std::unique_lock lock(turn_);
        turn_changed_.wait(lock, stop_, [&] { return done_before_ == i; });
    }

    void finish(std::size_t i) {
        {
            const std::lock_guard lock(turn_);
            finished_[i] = true;
            while (done_before_ < finished_.size() && finished_[done_before_]) ++done_before_;
        }
        turn_changed_.notify_all();
    }

    bool confirm(const std::string& folder, entry_outcome& out) {
        const std::lock_guard one_question_at_a_time(asking_);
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
            switch (o.outcome) {
                case subscribe_outcome::filed: ++r.imported; break;
                case subscribe_outcome::already_subscribed: ++r.already_subscribed; break;
                case subscribe_outcome::failed:
                    r.failures.push_back({text::without_userinfo(entries_[i].address), o.message});
                    break;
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
    std::vector<entry_outcome> outcomes_;
    std::atomic<std::size_t> next_{0};
    std::mutex asking_;
    std::mutex turn_;
    std::condition_variable_any turn_changed_;
    std::vector<bool> finished_;
    std::size_t done_before_ = 0;  // every entry before this one is done
};
}  // namespace

import_report import_feeds(app_state& state, const std::vector<import_entry>& entries, const taken_name_question& ask,
                           std::stop_token stop, std::atomic<std::size_t>& handled) {
    return importer(state, entries, ask, std::move(stop), handled).run();
}

std::string import_report_message(const import_report& report) {
    std::string text = std::to_string(report.imported) + " feeds were imported.";
    if (report.already_subscribed)
        text += "\n\n" + std::to_string(report.already_subscribed) +
                " of the feeds were subscribed already and were left as they were.";
    if (report.declined)
        text += "\n\n" + std::to_string(report.declined) + " feeds were not added, as you chose.";
    if (!report.failures.empty()) {
        std::vector<std::string> lines;
        for (const auto& f : report.failures) lines.push_back(f.address + ": " + f.reason);
        text += "\n\nThese feeds could not be imported:\n" + listed_lines(lines);
    }
    return text;
}

}  // namespace quillet
