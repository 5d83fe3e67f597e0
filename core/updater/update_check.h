// The check for a newer version, once per start: a worker asks the maker's server for
// the version file, and the window polls for its answer. A newer version is offered to
// the user once; "Update now." opens the maker's software page in portable mode and
// downloads the installer otherwise. Every other outcome ends the check without a word.
#pragma once

#include "core/updater/maker_site.h"
#include "core/updater/request_limits.h"
#include "core/updater/versions.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quillet::updater {

struct check_request {
    std::string base;  // the maker's server
    std::string title{kProductTitle};
    std::string running_version;
    request_limits limits = kSmallAnswerLimits;
};

// The worker's part: the offer when the server names a version newer than the running
// one; nothing when it names none, an older or the same one, or cannot be asked.
std::optional<update_offer> fetch_newer_version(const check_request& request, std::stop_token stop);

enum class update_answer { update_now, skip };

// What the check needs of the window once a newer version is known.
struct update_steps {
    std::function<update_answer(const update_offer&)> ask;
    std::function<void()> open_software_page;               // "Update now." in portable mode
    std::function<void(const update_offer&)> download;      // "Update now." otherwise
};

class update_check {
public:
    enum class phase { checking, ended, handed_over };

    update_check(check_request request, bool portable);

    // The question to the server, for a worker: it shares the check's answer, never the
    // check itself.
    std::function<void(std::stop_token)> work() const;

    // One poll on the window thread. Nothing changes while the worker runs; once it has
    // answered, the user is asked (when there is something to offer) and the answer is
    // acted on, exactly once. An error on the way ends the check quietly.
    phase tick(const update_steps& steps);
    phase current() const { return phase_; }

private:
    struct answer_slot;
    std::shared_ptr<answer_slot> slot_;
    check_request request_;
    bool portable_;
    phase phase_ = phase::checking;
};

}  // namespace quillet::updater
