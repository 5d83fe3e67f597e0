// What the feed builder's screens share while the builder is open: the one open
// project and whether it has changes that are not in its project file.
#pragma once

#include "core/builder/project.h"

#include <wx/string.h>

#include <filesystem>
#include <functional>
#include <optional>

class wxWindow;

namespace quillet::ui {

struct builder_session {
    // Nothing while the start screen shows: no project is open.
    std::optional<builder::feed_project> project;
    // Since the project was made, opened or saved.
    bool unsaved_changes = false;
    // Asks for an existing file; nothing when the user cancels. Tests replace it.
    std::function<std::optional<std::filesystem::path>(const wxString& message, const wxString& wildcard)> choose_file;
};

// The desktop's dialog for opening a file, starting in `folder`.
std::optional<std::filesystem::path> ask_for_file(wxWindow* parent, const wxString& message, const wxString& wildcard,
                                                  const std::filesystem::path& folder);

}  // namespace quillet::ui
