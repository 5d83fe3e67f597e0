#include "ui/widgets/focusable_gauge.h"

#include "platform/gui/a11y.h"

namespace quillet::ui {

focusable_gauge::focusable_gauge(wxWindow* parent, int range) {
    Create(parent, wxID_ANY, range);
    platform::make_focusable(this);
}

}  // namespace quillet::ui
