// The one way a screen runs work on a worker: its end, its error, cancelling it, and
// the program closing while it runs.
#include "jobs_fixture.h"

using namespace quillet;
using namespace quillet::testing;

namespace {

class BackgroundJob : public WindowTest {};

struct job_case {
    const char* what;
    work_kind kind;
    bool says_failure;  // the caller turns an error into its own message
    enum { runs_out, cancelled, job_destroyed } end;
    bool done;
    std::optional<std::string> failed;
    std::vector<dialog_answers::shown> boxes;
};

TEST_F(BackgroundJob, EndsInOneStepOrNone) {
    const job_case cases[] = {
        {"a work that returns", work_kind::returns, false, job_case::runs_out, true, std::nullopt, {}},
        {"an error the caller says", work_kind::throws, true, job_case::runs_out, false, "The disk is full.", {}},
        {"an error nobody says", work_kind::throws, false, job_case::runs_out, false, std::nullopt,
         {{"Error!", "The disk is full."}}},
        {"cancelled", work_kind::waits_for_stop, false, job_case::cancelled, false, std::nullopt, {}},
        {"its owner gone", work_kind::waits_for_stop, false, job_case::job_destroyed, false, std::nullopt, {}},
        {"its owner gone before the work ends", work_kind::outlives_its_stop, true, job_case::job_destroyed, false,
         std::nullopt, {}},
    };
    open_still();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialog_answers boxes;
        auto record = std::make_shared<job_record>();
        auto job = std::make_unique<ui::background_job>(*frame, std::chrono::milliseconds(20));
        ASSERT_TRUE(job->start("test job", work_of(c.kind, record), steps_of(record, c.says_failure)));
        EXPECT_TRUE(job->running());
        EXPECT_FALSE(job->start("second", work_of(c.kind, record), {})) << "one work at a time";
        ASSERT_TRUE(pump_until([&] { return record->started.load(); }, 5000));
        if (c.end == job_case::cancelled) job->cancel();
        if (c.end == job_case::job_destroyed) job.reset();
        if (c.end == job_case::runs_out) {
            EXPECT_TRUE(pump_until([&] { return !job->running(); }, 5000));
        }
        EXPECT_TRUE(wait_for_workers(std::chrono::seconds(5)));
        pump_for(100);  // a step that would still come
        EXPECT_EQ(record->done, c.done);
        EXPECT_EQ(record->failed, c.failed);
        EXPECT_EQ(boxes.seen, c.boxes);
        if (c.kind == work_kind::waits_for_stop) {
            EXPECT_TRUE(record->saw_stop) << "the stop reached the work";
        }
        if (c.kind == work_kind::returns) {
            EXPECT_GT(record->ticks, 0) << "ticks while it ran";
        }
        if (job) {
            EXPECT_FALSE(job->running());
        }
    }
}

// Closing the program stops the work through the pool; the screen and its job go with
// the window, and no step runs over a window on its way out.
TEST_F(BackgroundJob, TheProgramClosingWhileItRunsStopsIt) {
    open_still();
    dialog_answers boxes;
    auto record = std::make_shared<job_record>();
    frame->screens().open<waiting_screen>(*frame, work_kind::waits_for_stop, record);
    ASSERT_TRUE(pump_until([&] { return record->started.load(); }, 5000));
    frame->close_program();
    EXPECT_TRUE(record->saw_stop);
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(5)));
    pump_for(200);
    EXPECT_FALSE(frame) << "the window is gone";
    EXPECT_EQ(exit_status, 0);
    EXPECT_FALSE(record->done);
    EXPECT_TRUE(boxes.seen.empty());
}

}  // namespace
