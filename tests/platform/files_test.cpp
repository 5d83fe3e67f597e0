#include "platform/files.h"

#include "temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;
using namespace quillet::platform;

namespace {

// Far more than one buffer, and no two stretches alike, so a lost or repeated piece shows.
std::string counted_lines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::to_string(i) + "\n";
    return out;
}

TEST(UnnamedFile, HoldsWhatWasWrittenAndNeverShowsInItsFolder) {
    quillet::testing::TempHome home;
    const fs::path folder = home.documents();
    fs::create_directories(folder);
    for (const std::string& content : {std::string(), std::string("a"), counted_lines(200000)}) {
        SCOPED_TRACE(content.size());
        auto file = unnamed_file::make(folder, [&](std::ostream& out) { out << content; });
        ASSERT_TRUE(file);
        EXPECT_TRUE(fs::is_empty(folder)) << "it has a name a kill would leave behind";
        EXPECT_EQ(file->read(), content);
        unnamed_file moved = std::move(*file);
        EXPECT_EQ(moved.read(), content);
    }
    EXPECT_FALSE(unnamed_file::make(folder / "missing", [](std::ostream& out) { out << "x"; }));
}

}  // namespace
