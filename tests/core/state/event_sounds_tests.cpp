// With the null audio output the program still decides on and looks up its event
// sounds, but makes no player for them.
#include "audio/audio.h"
#include "core/state/error_log.h"
#include "core_fixture.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

// Linux gives each thread of the process a folder under /proc/self/task, whose comm file holds the
// thread's name; getline drops the newline at its end.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.push_back(name);
    }
    return names;
}

// The prefix takes in thread names with anything after "mpv", while "event-sounds" has to match
// whole.
bool is_player_thread(const std::string& name) { return name == "event-sounds" || name.starts_with("mpv"); }

class EventSoundsWithNullOutput : public quillet::testing::CoreTest {
protected:
    // Runs once, before the first test of the suite, so the null output is chosen before a test
    // asks for a sound.
    static void SetUpTestSuite() { audio::init({.null_output = true}); }
};

TEST_F(EventSoundsWithNullOutput, MakeNoPlayerAndStillLogAMissingSound) {
    const auto log = home.documents() / "sounds.log";
    ASSERT_TRUE(error_log::open(log));
    for (int i = 0; i < 3; ++i) state.sounds.play_cue("ding.ogg");
    state.sounds.play_at_volume("intro.ogg", 0.5);
    state.sounds.play_cue("missing.ogg");
    const auto start = std::chrono::steady_clock::now();
    // A cue counted as pending would hold this call for up to 10 s, far over the 1 s allowed
    // below.
    state.sounds.wait_for_cue(10s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "waited for a cue that was never played";

    for (const auto& name : thread_names()) EXPECT_FALSE(is_player_thread(name)) << name;
    // Moves the log away from sounds.log before that file is read back.
    error_log::open("/dev/null");
    const auto said = read_file(log);
    EXPECT_NE(said.find("ERROR:The sound file missing.ogg could not be found."), std::string::npos) << said;
    EXPECT_EQ(said.find("ding.ogg"), std::string::npos) << said;
    EXPECT_EQ(said.find("intro.ogg"), std::string::npos) << said;
}

}  // namespace
