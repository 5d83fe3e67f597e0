// A timer that runs one function on each tick, owned by whoever polls with it.
#pragma once

#include <wx/timer.h>

#include <functional>
#include <utility>

namespace quillet::ui {

class poll_timer : public wxTimer {
public:
    explicit poll_timer(std::function<void()> on_tick) : on_tick_(std::move(on_tick)) {}
    void Notify() override { on_tick_(); }

private:
    std::function<void()> on_tick_;
};

}  // namespace quillet::ui
