// A feed's last fetch and last check in one line of words, for the edit screen and
// the "View Feed Status." box.
#pragma once

#include "core/state/feed_record.h"

#include <optional>
#include <string>

namespace quillet::view {

// The sentence for an HTTP status the user is likely to meet; nothing for others.
std::optional<std::string> status_code_sentence(int status);

// The status text of a record. A record whose parse is not loaded counts as 404; a
// loaded one shows the status its last fetch answered.
std::string feed_status_text(const feed_record& record);

}  // namespace quillet::view
