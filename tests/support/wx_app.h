// The wx application for window tests (run them under dbus-run-session -- xvfb-run -a),
// event pumping without a main loop, and a screen reader's view of a window.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quillet::testing {

// Starts the wx application once per test process; false when no display can be opened.
bool start_wx_app();

// Runs window events, timers, queued calls and idle work until done() holds or ms milliseconds
// have passed; returns done().
bool pump_until(const std::function<bool()>& done, int ms);
void pump_for(int ms);

// What a screen reader hears while `action` runs: the focus and active-descendant
// events of this program's windows (not those of tests run beside it on the bus), one
// "TYPE|source name|name of the new active object" line each, listened to for `listen`
// after the listener is ready.
std::string accessibility_events_during(const std::function<void()>& action, std::chrono::seconds listen);

// The focusable, showing controls without an accessible name in the window titled window_title,
// as the AT-SPI tree shows them: one "role index.path" line each. Throws when the walk fails.
std::vector<std::string> unnamed_focusable_controls(const std::string& window_title);

// The first `count` rows of the list or table named `list` in the window titled
// window_title, as a screen reader reads them; a line break in a name comes as backslash-n.
std::vector<std::string> readable_rows(const std::string& window_title, const std::string& list, int count);

// What AT-SPI tells a screen reader of this program: with "focus", one "name|description"
// line for each object that has the focus; with "menus" or "panels", the name of each
// menu or named panel shown.
// Throws when nothing of the kind shows in time (a generous wait, for a busy machine).
std::vector<std::string> accessibility_says(const std::string& what);

// What a screen reader says of the focused control in this program's window titled
// window_title: its role, its accessible name and its accessible description. Throws when
// none is found.
std::vector<std::string> focused_control_heard(const std::string& window_title);

// Runs a Python AT-SPI script while the windows keep answering; its non-empty output
// lines. Throws when it fails.
std::vector<std::string> run_atspi_script(const std::string& script, const std::vector<std::string>& args);

// Presses keys on the whole X display through XTest, as another program's user would,
// e.g. "ctrl+shift+super+p". False when xdotool failed.
bool press_keys_on_display(const std::string& keys);

// Fixture for tests that need the window toolkit.
class WxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(start_wx_app()) << "no X display; run under xvfb-run"; }
};

}  // namespace quillet::testing
