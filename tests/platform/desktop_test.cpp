#include "platform/gui/desktop.h"

#include "scoped_env.h"
#include "temp_home.h"
#include "wx_app.h"

#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

using namespace quillet::platform;

class Desktop : public quillet::testing::WxTest {};

TEST_F(Desktop, ClipboardRoundTrip) {
    for (const std::string text : {"https://example.com/feed.xml", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93", "two\nlines"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(set_clipboard_text(text));
        EXPECT_EQ(clipboard_text(), text);
    }
}

TEST_F(Desktop, RefusesWhatIsNotAWebAddressOrAFile) {
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "-a http://x", "", "ftp://example.com"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(open_address(address), open_outcome::not_web_address);
    }
    EXPECT_FALSE(open_file("/nonexistent/readme.txt"));
    EXPECT_FALSE(open_file("/tmp")) << "a folder is not a file";
}

TEST_F(Desktop, FileReachesTheOpenerWholeAndAbsolute) {
    quillet::testing::TempHome home;
    const fs::path bin = home.home() / "bin", log = home.home() / "opened.log";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '"
                                    << log.string() << ".tmp' && mv '" << log.string() << ".tmp' '"
                                    << log.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    quillet::testing::ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    const std::string name = "Episode 1 \"it's\" -x.mp3";
    std::ofstream(home.workdir() / name) << "audio";

    ASSERT_TRUE(open_file(name));
    ASSERT_TRUE(quillet::testing::pump_until([&] { return fs::exists(log); }, 5000));
    std::ifstream in(log);
    const std::string args{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(args, "[" + (home.workdir() / name).string() + "]\n");
}

TEST_F(Desktop, AWebAddressWithNoBrowserToStartSaysSo) {
    quillet::testing::TempHome home;
    quillet::testing::ScopedEnv path("PATH", home.home().string());
    quillet::testing::ScopedEnv browser("BROWSER", std::nullopt);
    EXPECT_EQ(open_address("https://example.com/"), open_outcome::no_browser);
}

TEST_F(Desktop, NotifyNeverThrows) {
    bool acted = false;
    EXPECT_NO_THROW(notify("Feed has updates.", "The feed, Feed has just been updated and has new content.",
                           "Feed home Page.", [&] { acted = true; }));
    EXPECT_NO_THROW(notify("", "", "", nullptr));
    EXPECT_FALSE(acted);
    auto off_thread = std::async(std::launch::async, [] { return notify("t", "x", "", nullptr); });
    EXPECT_FALSE(off_thread.get()) << "notifications belong to the window thread";
}
