/*
 * Turns the CHAP frames of an MP3 file's tag into chapter values, and chapter values into row
 * text. read_chapters walks the frames in tag order, title_of takes the first title embedded in
 * each and clean_title makes it one trimmed line. A blank title comes out empty and an absent one
 * as nothing; chapter_row_text numbers both.
 */
#include "core/player/chapters.h"

#include "core/text/utf8.h"

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace quillet::player {

namespace {
constexpr std::size_t kMaxTitleBytes = 200;

// One line of valid UTF-8: a hostile tag may hold anything.
std::string clean_title(const TagLib::String& raw) {
    std::string title = utf8::make_valid(raw.to8Bit(true));
    // Spaces replace control characters so that words from two lines stay apart. Without the
    // unsigned cast, bytes from 0x80 up could count as negative, and multi-byte letters would be
    // wiped.
    std::replace_if(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, ' ');
    const auto first = title.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    title = title.substr(first, title.find_last_not_of(' ') - first + 1);
    // The cut comes after trimming, so leading blanks use up none of the limit.
    return utf8::cut(title, kMaxTitleBytes);
}

std::optional<std::string> title_of(const TagLib::ID3v2::ChapterFrame& frame) {
    const auto& titles = frame.embeddedFrameList("TIT2");
    if (titles.isEmpty()) return std::nullopt;
    return clean_title(titles.front()->toString());
}
}  // namespace

std::vector<chapter> read_chapters(const fs::path& file) {
    std::vector<chapter> chapters;
    try {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return chapters;
        // Only the tag is needed, so false skips reading the audio properties.
        TagLib::MPEG::File tagged(file.c_str(), false);
        if (!tagged.isValid() || !tagged.hasID3v2Tag()) return chapters;
        const auto& frames = tagged.ID3v2Tag()->frameListMap();
        const auto found = frames.find("CHAP");
        if (found == frames.end()) return chapters;
        for (const auto* frame : found->second) {
            if (chapters.size() == kMaxChapters) break;
            const auto* chap = dynamic_cast<const TagLib::ID3v2::ChapterFrame*>(frame);
            if (!chap) continue;
            chapters.push_back({title_of(*chap), chap->startTime(), chap->endTime()});
        }
    } catch (const std::exception&) {
        // A tag the reader cannot take gives the chapters read so far.
    }
    return chapters;
}

std::string chapter_row_text(const chapter& c, std::size_t index) {
    if (c.title && !c.title->empty()) return *c.title;
    return "Chapter " + std::to_string(index + 1);
}

}  // namespace quillet::player
