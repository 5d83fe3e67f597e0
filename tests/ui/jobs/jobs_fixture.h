// A main window and a test screen that waits on a background job, with what the job's
// steps did kept outside the screen, so it can be read after the screen is gone.
#pragma once

#include "ui/progress_screen.h"
#include "ui_fixture.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace quillet::testing {

// What a work does, and what came of it.
struct job_record {
    std::atomic<bool> started{false};
    std::atomic<bool> saw_stop{false};
    std::atomic<bool> ended{false};
    std::atomic<int> ticks{0};
    bool done = false;
    std::optional<std::string> failed;
};

enum class work_kind { returns, throws, waits_for_stop, outlives_its_stop };

inline void run_work(work_kind kind, job_record& record, std::stop_token stop) {
    using namespace std::chrono_literals;
    record.started = true;
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Runs until the window has polled it once, however late a busy machine gets to that.
    if (kind == work_kind::returns)
        while (record.ticks == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    if (kind == work_kind::throws) throw std::runtime_error("The disk is full.");
    if (kind == work_kind::waits_for_stop || kind == work_kind::outlives_its_stop) {
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
        record.saw_stop = stop.stop_requested();
    }
    if (kind == work_kind::outlives_its_stop) std::this_thread::sleep_for(300ms);
    record.ended = true;
}

// The job's work and steps, shared with the test through a record that outlives the job.
inline std::function<void(std::stop_token)> work_of(work_kind kind, const std::shared_ptr<job_record>& record) {
    return [kind, record](std::stop_token stop) { run_work(kind, *record, stop); };
}
inline ui::background_job::steps steps_of(const std::shared_ptr<job_record>& record, bool says_failure) {
    ui::background_job::steps then{.tick = [record] { ++record->ticks; }, .done = [record] { record->done = true; }};
    if (says_failure) then.failed = [record](const std::string& what) { record->failed = what; };
    return then;
}

class waiting_screen : public ui::progress_screen {
public:
    static constexpr const char* kPurpose = "Testing the wait.";
    static constexpr const char* kGaugeName = "Test Progress";

    waiting_screen(ui::main_frame& frame, work_kind kind, std::shared_ptr<job_record> record)
        : progress_screen(frame, kPurpose, kGaugeName) {
        start("test job", work_of(kind, record), steps_of(record, false));
    }
};

}  // namespace quillet::testing
