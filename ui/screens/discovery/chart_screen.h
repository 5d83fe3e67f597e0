// The top-podcast chart screen: a country and a size pick one of the chart service's
// feeds, which is subscribed to like any feed. The screen stays open for the next.
// It has no keys of its own and takes none of the main screen's.
#pragma once

#include "core/discovery/charts.h"
#include "ui/screen_stack.h"

#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;

class chart_screen : public screen {
public:
    chart_screen(main_frame& frame, std::vector<discovery::country> countries);

    wxWindow* first_focus() override;

    keyed_list& countries() { return *countries_list_; }
    keyed_list& sizes() { return *sizes_; }
    // Subscribes to the chart of the country and size under the lists' cursors.
    void add_chart();
    void back();

private:
    main_frame& frame_;
    std::vector<discovery::country> countries_;
    keyed_list* countries_list_;
    keyed_list* sizes_;
};

// Opens the chart screen over the country list read anew; when that list is missing
// or damaged the user is told so and nothing opens.
void open_chart_screen(main_frame& frame);

}  // namespace quillet::ui
