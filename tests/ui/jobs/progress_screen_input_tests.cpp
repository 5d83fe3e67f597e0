// The progress screen by real keys: the named gauge has the focus, the screen says what
// it is, and Escape cancels. Which screens let Escape leave is the way-back table's
// word, walked in tests/ui/way_back.
#include "jobs_fixture.h"

using namespace quillet;
using namespace quillet::testing;

namespace {

class ProgressKeys : public WindowTest, protected real_keys {
protected:
    waiting_screen& open_waiting(const std::shared_ptr<job_record>& record) {
        auto& screen = frame->screens().open<waiting_screen>(*frame, work_kind::waits_for_stop, record);
        EXPECT_TRUE(pump_until([&] { return record->started.load(); }, 5000));
        return screen;
    }
};

TEST_F(ProgressKeys, TheGaugeHasTheFocusAndEscapeCancels) {
    open_still();
    auto record = std::make_shared<job_record>();
    auto& screen = open_waiting(record);
    EXPECT_EQ(screen.first_focus(), &screen.gauge());
    EXPECT_EQ(screen.gauge().GetName(), waiting_screen::kGaugeName);
    focus(&screen.gauge());
    EXPECT_TRUE(screen.gauge().HasFocus());
    press(WXK_ESCAPE);
    EXPECT_EQ(top<waiting_screen>(), nullptr);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(5)));
    EXPECT_TRUE(record->saw_stop);
    EXPECT_FALSE(record->done) << "a cancelled job has no ending";
}

// What Orca reads as the screen opens: the gauge's role and name, then the screen's purpose.
TEST_F(ProgressKeys, TheFocusSaysWhatTheScreenIs) {
    open_still();
    auto record = std::make_shared<job_record>();
    auto& screen = open_waiting(record);
    focus(&screen.gauge());
    EXPECT_EQ(focused_control_heard(frame->GetTitle().utf8_string()), (std::vector<std::string>{"progress bar", waiting_screen::kGaugeName, waiting_screen::kPurpose}));
    screen.cancel();
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(5)));
}

}  // namespace
