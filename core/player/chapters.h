// The chapters of an episode file, from the chapter frames of its ID3v2 tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillet::player {

struct chapter {
    std::optional<std::string> title;  // nothing when the frame has no title
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    bool operator==(const chapter&) const = default;
};

// At most this many chapters are read from one file.
inline constexpr std::size_t kMaxChapters = 1000;

// The chapters in the order their frames stand in the tag. Anything that is no readable
// local file, has no tag or a damaged one gives none; titles come back as valid UTF-8
// of one line, at most 200 bytes.
std::vector<chapter> read_chapters(const std::filesystem::path& file);

// The chapter list's row: its title, or "Chapter " and its number from 1.
std::string chapter_row_text(const chapter& c, std::size_t index);

}  // namespace quillet::player
