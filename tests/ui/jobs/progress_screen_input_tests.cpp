// The progress screen by real keys: the named gauge has the focus, the screen says what
// it is, and Escape cancels only where the screen lets the user leave.
#include "jobs_fixture.h"

using namespace quillet;
using namespace quillet::testing;
using escape = ui::progress_screen::escape;

namespace {

class ProgressKeys : public WindowTest, protected real_keys {
protected:
    waiting_screen& open_waiting(escape on_escape, const std::shared_ptr<job_record>& record) {
        auto& screen = frame->screens().open<waiting_screen>(*frame, on_escape, work_kind::waits_for_stop, record);
        EXPECT_TRUE(pump_until([&] { return record->started.load(); }, 5000));
        return screen;
    }
};

TEST_F(ProgressKeys, EscapeCancelsOnlyWhereTheScreenAllowsIt) {
    const struct {
        const char* what;
        escape on_escape;
        bool leaves;
    } cases[] = {{"a screen the user may leave", escape::cancels, true},
                 {"a screen that waits for the end", escape::does_nothing, false}};
    open_still();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = std::make_shared<job_record>();
        auto& screen = open_waiting(c.on_escape, record);
        EXPECT_EQ(screen.first_focus(), &screen.gauge());
        EXPECT_EQ(screen.gauge().GetName(), waiting_screen::kGaugeName);
        focus(&screen.gauge());
        EXPECT_TRUE(screen.gauge().HasFocus());
        press(WXK_ESCAPE);
        EXPECT_EQ(top<waiting_screen>() == nullptr, c.leaves);
        if (!c.leaves) {
            EXPECT_FALSE(record->saw_stop) << "the work goes on";
            EXPECT_TRUE(screen.gauge().HasFocus()) << "the keys still reach the screen";
            frame->screens().close(screen);
        }
        EXPECT_TRUE(main_is_on_top());
        EXPECT_TRUE(wait_for_workers(std::chrono::seconds(5)));
        EXPECT_TRUE(record->saw_stop);
        EXPECT_FALSE(record->done) << "a cancelled job has no ending";
    }
}

// What Orca reads as the screen opens: the gauge's role and name, then the screen's purpose.
TEST_F(ProgressKeys, TheFocusSaysWhatTheScreenIs) {
    open_still();
    auto record = std::make_shared<job_record>();
    auto& screen = open_waiting(escape::cancels, record);
    focus(&screen.gauge());
    EXPECT_EQ(focused_control_heard(frame->GetTitle().utf8_string()), (std::vector<std::string>{"progress bar", waiting_screen::kGaugeName, waiting_screen::kPurpose}));
    screen.cancel();
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(5)));
}

}  // namespace
