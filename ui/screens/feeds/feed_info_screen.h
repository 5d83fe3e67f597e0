// The feed information screen: what a feed's channel says about itself, one row a
// field (or rows made elsewhere, in their order); Enter on a row shows it whole in
// the description view.
#pragma once

#include "core/feedparser/parsed_feed.h"
#include "ui/screen_stack.h"

#include <string>
#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;

class feed_info_screen : public screen {
public:
    feed_info_screen(main_frame& frame, const parsed_feed& feed);
    feed_info_screen(main_frame& frame, const std::vector<std::string>& rows);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;
    void go_back() override { close(); }

    keyed_list& rows() { return *rows_; }
    void open_row(int row);
    void close();

private:
    main_frame& frame_;
    keyed_list* rows_;
};

}  // namespace quillet::ui
