// What a project must pass before it is written as an RSS file, with the message the
// user sees for the first thing that fails.
#pragma once

#include "core/builder/project.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::builder {

// Digits only: seconds below 60 ("7", "07"), "MM:SS", or "HH:MM:SS" with one or two
// digits of hours and two-digit minutes and seconds up to 59.
bool valid_duration(std::string_view text);

// Valid UTF-8 holding only characters an XML document may hold.
bool xml_text_allowed(std::string_view text);

// Keeps the first channel field of each key where it stands and removes later ones;
// true when any went.
bool drop_repeated_channel_keys(feed_project& project);

// The first problem, in the order the user fixes them: the channel, each item in turn,
// then the category, which must equal one of `categories` exactly. Nothing when the
// project can be written.
std::optional<std::string> export_problem(const feed_project& project, const std::vector<std::string>& categories);

}  // namespace quillet::builder
