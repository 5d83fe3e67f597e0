// The feed search service's screen: feeds of any kind found by a term. The last
// results stay for the rest of the run and show again when the screen reopens. A row's
// pop-up shows the feed's information or subscribes to it; each row stands for its
// own result, whatever its title.
#pragma once

#include "core/discovery/results.h"
#include "ui/screen_stack.h"

#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;

class feed_search_screen : public screen {
public:
    enum class result_action { information, subscribe };

    explicit feed_search_screen(main_frame& frame);

    std::vector<screen_key> keys() override;
    // The entry, or the results once the user has acted on one: the screens a result
    // leads to come back to the list.
    wxWindow* first_focus() override;
    void go_back() override { back(); }

    keyed_list& results() { return *results_; }
    wxTextCtrl& entry() { return *entry_; }

    void search();
    void focus_results();
    void back();
    void open_result_menu();
    void act_on_current_row(result_action action);

private:
    void show_results(std::vector<discovery::feed_search_result> found, const std::string& term);
    // One row for each stored result with a title.
    void fill_rows();
    void on_results_key(wxKeyEvent& event);

    main_frame& frame_;
    keyed_list* results_;
    wxTextCtrl* entry_;
    wxWindow* focus_on_return_ = nullptr;
    std::vector<std::size_t> result_of_row_;
};

}  // namespace quillet::ui
