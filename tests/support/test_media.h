// Audio files for tests: tones made by ffmpeg, ID3v2 chapter frames written by TagLib.
#pragma once

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quillet::testing {

inline bool have_ffmpeg() {
    static const bool found = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    return found;
}

// A 440 Hz stereo tone of that many seconds, in the format the file name's extension names.
inline bool make_tone(const std::filesystem::path& out, double seconds) {
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" << seconds
        << " -ac 2 '" << out.string() << "'";
    return have_ffmpeg() && std::system(cmd.str().c_str()) == 0;
}

// The file repeated `times` times without encoding again (long files in an instant).
inline bool repeat_audio(const std::filesystem::path& in, int times, const std::filesystem::path& out) {
    std::ostringstream cmd;
    cmd << "ffmpeg -nostdin -loglevel error -y -stream_loop " << times - 1 << " -i '" << in.string()
        << "' -c copy '" << out.string() << "'";
    return have_ffmpeg() && std::system(cmd.str().c_str()) == 0;
}

struct test_chapter {
    std::string id;
    unsigned start_ms = 0;
    unsigned end_ms = 0;
    std::optional<std::string> title;  // no title frame when nothing
};

// Adds a CHAP frame per chapter, in the order given, to the mp3's ID3v2 tag.
inline bool add_chapters(const std::filesystem::path& mp3, const std::vector<test_chapter>& chapters) {
    TagLib::MPEG::File file(mp3.c_str());
    auto* tag = file.ID3v2Tag(true);
    for (const auto& c : chapters) {
        TagLib::ID3v2::FrameList embedded;
        if (c.title) {
            auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
            title->setText(TagLib::String(*c.title, TagLib::String::UTF8));
            embedded.append(title);
        }
        tag->addFrame(new TagLib::ID3v2::ChapterFrame(TagLib::ByteVector(c.id.c_str()), c.start_ms, c.end_ms,
                                                      0xFFFFFFFF, 0xFFFFFFFF, embedded));
    }
    return file.save(TagLib::MPEG::File::ID3v2);
}

}  // namespace quillet::testing
