#include "core/updater/update_check.h"

#include "core/net/http.h"

#include <mutex>

namespace quillet::updater {

// The worker writes its answer once; the window reads it. The slot outlives whichever
// of the two ends last.
struct update_check::answer_slot {
    std::mutex mu;
    bool answered = false;
    std::optional<update_offer> offer;
};

namespace {
// A version file is a line and some notes; anything far larger is no version file.
constexpr std::size_t kMaxVersionFileBytes = 1 << 20;
}  // namespace

std::optional<update_offer> fetch_newer_version(const check_request& request, std::stop_token stop) {
    net::request req;
    req.url = version_file_address(request.base, request.title);
    req.max_body_bytes = kMaxVersionFileBytes;
    req.should_abort = [stop] { return stop.stop_requested(); };
    apply_limits(request.limits, req);
    const net::response res = net::perform(req);
    if (!res.ok()) return std::nullopt;
    auto offer = read_version_file(res.status, res.body);
    if (!offer || !is_newer(offer->version, request.running_version)) return std::nullopt;
    return offer;
}

update_check::update_check(check_request request, bool portable)
    : slot_(std::make_shared<answer_slot>()), request_(std::move(request)), portable_(portable) {}

std::function<void(std::stop_token)> update_check::work() const {
    return [slot = slot_, request = request_](std::stop_token stop) {
        std::optional<update_offer> offer;
        try {
            offer = fetch_newer_version(request, stop);
        } catch (...) {
            // a check that cannot be made offers nothing
        }
        std::lock_guard lock(slot->mu);
        slot->offer = std::move(offer);
        slot->answered = true;
    };
}

update_check::phase update_check::tick(const update_steps& steps) {
    if (phase_ != phase::checking) return phase_;
    std::optional<update_offer> offer;
    {
        std::lock_guard lock(slot_->mu);
        if (!slot_->answered) return phase_;
        offer = std::move(slot_->offer);
    }
    phase_ = phase::ended;  // whatever happens below, the check is over
    if (!offer) return phase_;
    try {
        if (steps.ask(*offer) != update_answer::update_now) return phase_;
        if (portable_) {
            steps.open_software_page();
            return phase_;
        }
        steps.download(*offer);
        phase_ = phase::handed_over;
    } catch (...) {
        // the check ends quietly; the main window is never disturbed by it
    }
    return phase_;
}

}  // namespace quillet::updater
