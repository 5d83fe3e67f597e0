// Chapters read from the ID3v2 chapter frames of episode files.
#include "core/player/chapters.h"
#include "core/text/utf8.h"
#include "platform/files.h"
#include "temp_home.h"
#include "test_media.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace quillet;
using namespace quillet::player;
using quillet::testing::test_chapter;
namespace fs = std::filesystem;

namespace {

// Checks reading chapters from real MP3 files. Each test gets a fresh temporary home with a short
// generated tone; with_chapters copies the tone, writes chapter frames into the copy and hands
// back its path for read_chapters. The other tests feed it damaged, empty or absent files, which
// must not throw, and titles full of control characters, which must come out as one short line.
class Chapters : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so the bodies can rely on the
        // tone being there.
        if (!quillet::testing::make_tone(tone(), 2)) GTEST_SKIP() << "ffmpeg cannot make test media";
    }
    fs::path tone() const { return home.home() / "tone.mp3"; }
    // A copy of the tone with these chapters.
    fs::path with_chapters(const std::string& name, const std::vector<test_chapter>& chapters) {
        const fs::path file = home.home() / name;
        // Tags go into the copy only. The tone itself stays untagged, which the "no tag" check
        // relies on.
        fs::copy_file(tone(), file, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(quillet::testing::add_chapters(file, chapters));
        return file;
    }
    quillet::testing::TempHome home;
};

TEST_F(Chapters, FramesComeInTheirOrderWithTitlesAndTimes) {
    EXPECT_TRUE(read_chapters(tone()).empty()) << "no tag";
    EXPECT_TRUE(read_chapters(with_chapters("none.mp3", {})).empty()) << "a tag without chapters";

    const auto one = read_chapters(with_chapters("one.mp3", {{"c0", 0, 2000, "Whole"}}));
    EXPECT_EQ(one, (std::vector<chapter>{{"Whole", 0, 2000}}));

    // Frame order, not start-time order.
    const auto three = read_chapters(with_chapters(
        "three.mp3", {{"a", 61000, 125500, "Middle"}, {"b", 0, 61000, "Start"}, {"c", 125500, 200000, std::nullopt}}));
    // Stops the test here if the count is off, since the lines below index into the list.
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], (chapter{"Middle", 61000, 125500}));
    EXPECT_EQ(three[1], (chapter{"Start", 0, 61000}));
    EXPECT_EQ(three[2], (chapter{std::nullopt, 125500, 200000}));
    EXPECT_EQ(chapter_row_text(three[1], 1), "Start");
    // The second argument counts from zero, so an untitled chapter at index 2 is shown as number
    // 3.
    EXPECT_EQ(chapter_row_text(three[2], 2), "Chapter 3");
}

TEST_F(Chapters, WhatIsNoReadableFileGivesNone) {
    const fs::path broken = with_chapters("broken.mp3", {{"c0", 0, 1000, "One"}, {"c1", 1000, 2000, "Two"}});
    // The tag's size bytes now claim far more than the file holds, and its frames are torn.
    std::string bytes = platform::read_file(broken);
    ASSERT_EQ(bytes.substr(0, 3), "ID3");
    // Bytes 6 to 9 of an ID3v2 header hold the tag size, seven bits in each. With 0x7f in the
    // upper two the tag claims at least 268419072 bytes.
    bytes[6] = 0x7f, bytes[7] = 0x7f;
    // Starting at 12 leaves the ten-byte tag header in place, so the file still looks tagged and
    // the reader does go on to the torn frames.
    for (std::size_t i = 12; i < 60 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xff);
    std::ofstream(broken, std::ios::binary | std::ios::trunc) << bytes;

    const fs::path empty = home.home() / "empty.mp3";
    std::ofstream(empty).close();
    const fs::path text = home.home() / "page.mp3";
    std::ofstream(text) << "<html><body>Not found</body></html>";

    for (const fs::path& p : {broken, empty, text, home.home() / "missing.mp3", home.home(),
                              fs::path("http://127.0.0.1:9/episode.mp3")})
        EXPECT_NO_THROW(EXPECT_LE(read_chapters(p).size(), 2u)) << p;
    // The loop allows up to two chapters because the broken file once held two; an empty file and
    // a web address must give exactly none.
    EXPECT_TRUE(read_chapters(empty).empty());
    EXPECT_TRUE(read_chapters(fs::path("http://127.0.0.1:9/episode.mp3")).empty());
}

TEST_F(Chapters, HostileTitlesBecomeOneShortLineOfText) {
    const std::string long_title(5000, 'x');
    const auto read = read_chapters(with_chapters(
        "hostile.mp3", {{"a", 0, 1000, "Line one\nLine two\t\x1b[31mred"},
                        {"b", 1000, 2000, long_title},
                        {"c", 2000, 3000, "\x01\x02  "},
                        {"d", 3000, 4000, "\xe2\x80\xae" "reversed \xc3\xa9t\xc3\xa9"}}));
    ASSERT_EQ(read.size(), 4u);
    // Each control character turns into one space, so the tab and the escape character before
    // "[31m" leave two.
    EXPECT_EQ(read[0].title, "Line one Line two  [31mred");
    EXPECT_EQ(read[1].title->size(), 200u);
    // The title is present but empty once control characters and blanks are gone, and the row text
    // then falls back to the number as for an untitled chapter.
    EXPECT_EQ(read[2].title, "");
    EXPECT_EQ(chapter_row_text(read[2], 2), "Chapter 3");
    // The fourth title starts with the right-to-left override U+202E; only its being valid UTF-8
    // is checked.
    for (const auto& c : read) EXPECT_TRUE(utf8::valid(*c.title));
}

}  // namespace
