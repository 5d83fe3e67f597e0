// The podcast directory's search screen: a term, the trending podcasts, the podcasts of
// random episodes, or of random episodes in ticked categories. Each answered query
// replaces the last results, which the screen shows again when it reopens. A row's
// pop-up shows the podcast's information or description, or subscribes to it.
#pragma once

#include "core/discovery/directory.h"
#include "ui/screen_stack.h"

#include <wx/textctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;

class directory_search_screen : public screen {
public:
    enum class result_action { information, description, subscribe };

    explicit directory_search_screen(main_frame& frame);

    std::vector<screen_key> keys() override;
    // The entry, or the results once the user has acted on one: the screens a result
    // leads to come back to the list.
    wxWindow* first_focus() override;
    void go_back() override { back(); }

    keyed_list& results() { return *results_; }
    wxTextCtrl& entry() { return *entry_; }

    void search_by_term();
    void search_trending();
    void search_random();
    void search_categories();
    void focus_results();
    void back();
    // The pop-up of the row under the list's cursor.
    void open_result_menu();
    void act_on_current_row(result_action action);
    // Makes these the results and lists them under "<n> results for <word>"; nothing
    // found leaves the earlier ones, so each row still stands for its own result.
    void show_results(std::vector<discovery::directory_result> found, const std::string& word);

private:
    // The directory's address with the user's key and secret; the user is told how to
    // set them when they are missing.
    std::optional<discovery::directory_session> session();
    void ask(const discovery::directory_query& query);
    // The result at `index` with its feed address, looked up by its number first when
    // it has none; null when it cannot be had.
    void with_address(std::size_t index, std::function<void(const discovery::directory_result*)> then);
    void show_description(std::size_t index, const discovery::directory_result* full);
    void on_results_key(wxKeyEvent& event);

    main_frame& frame_;
    keyed_list* results_;
    wxTextCtrl* entry_;
    wxWindow* focus_on_return_ = nullptr;
};

}  // namespace quillet::ui
