// The feed builder's start screen: a new text or podcast feed, a project from its file,
// or back to the main screen. It holds the builder's session; the wizard and the item
// editor open above it and work on that session.
#pragma once

#include "core/builder/project.h"
#include "ui/screen_stack.h"
#include "ui/screens/builder/builder_session.h"

#include <wx/button.h>

#include <vector>

namespace quillet::ui {

class main_frame;

class builder_start_screen : public screen {
public:
    explicit builder_start_screen(main_frame& frame);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;
    void go_back() override { leave(); }
    // Back from a wizard: the project it held is gone, and a new one begins.
    void uncovered() override;

    builder_session& session() { return session_; }
    void create_feed(builder::feed_kind kind);
    void edit_feed();
    void leave();

private:
    main_frame& frame_;
    builder_session session_;
    wxButton* text_feed_button_;
};

}  // namespace quillet::ui
