// Shown while an internet stream connects, so that a server that never answers holds
// neither the window nor the user: Escape gives up on it.
#pragma once

#include "core/player/stream_opener.h"
#include "ui/screen_stack.h"
#include "ui/widgets/repeating_timer.h"

#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>

namespace quillet::ui {

class main_frame;

class stream_opening_screen : public screen {
public:
    using on_open = std::function<void(std::shared_ptr<audio::Stream>)>;
    // `opened` runs with the stream once it plays, after this screen has closed.
    stream_opening_screen(main_frame& frame, std::shared_ptr<player::stream_opener> opener,
                          const std::string& entry_title, on_open opened);
    ~stream_opening_screen() override;

    void go_back() override { cancel(); }
    wxWindow* first_focus() override { return field_; }

    void tick();
    void cancel();

private:
    main_frame& frame_;
    std::shared_ptr<player::stream_opener> opener_;
    on_open opened_;
    repeating_timer tick_timer_;
    wxTextCtrl* field_;
};

}  // namespace quillet::ui
