// Which of an entry's links an episode action works on.
#include "core/player/episode_choice.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::player;

// Checks which address an episode action uses, and which links count as episodes at all. The
// picked address wins if it is one of the entry's links; otherwise the first episode link is
// taken, and if there is none, the picked address is returned as it came, even when empty.
TEST(EpisodeChoice, ThePickedEnclosureWinsThenTheFirstEpisodeLink) {
    const auto entry = ordered_json::parse(R"({"title": "Ep", "links": [
        {"href": "https://site/page", "rel": "alternate"},
        {"href": "https://cdn/untyped-stream"},
        {"href": "https://cdn/first.mp3", "type": "audio/mpeg", "rel": "enclosure"},
        {"href": "https://cdn/second.ogg", "type": "audio/ogg", "rel": "enclosure"}]})");
    const struct {
        const char* picked;
        const char* used;
    } cases[] = {
        {"https://cdn/second.ogg", "https://cdn/second.ogg"},  // the user's pick is one of the links
        {"", "https://cdn/first.mp3"},                          // a link without a type is no episode
        {"https://elsewhere/x.mp3", "https://cdn/first.mp3"},  // not the entry's own
    };
    for (const auto& c : cases) EXPECT_EQ(episode_address(entry, c.picked), c.used) << c.picked;

    const auto no_episode = ordered_json::parse(R"({"links": [{"href": "https://site/page"}]})");
    EXPECT_EQ(episode_address(no_episode, "https://elsewhere/x.mp3"), "https://elsewhere/x.mp3");
    EXPECT_EQ(episode_address(no_episode, ""), "");
    // A default constructed JSON value is null, so there are no links to look through and the pick
    // stands.
    EXPECT_EQ(episode_address(ordered_json(), "https://a/b.mp3"), "https://a/b.mp3") << "an entry that is gone";
    // Links that are not a list are treated like no links.
    EXPECT_EQ(episode_address(ordered_json::parse(R"({"links": 5})"), ""), "");
}

// Either the address or the type is enough. The .mp3 ending is matched with its letter case, so
// ".MP3" fails without a type; a listed type counts even where the href is missing; audio/x-m4a is
// not accepted, and neither is a link that is no object.
TEST(EpisodeChoice, WhatCountsAsAnEpisodeLink) {
    const struct {
        const char* link;
        bool episode;
    } cases[] = {
        {R"({"href": "https://a/b.mp3"})", true},
        {R"({"href": "https://a/b.MP3"})", false},
        {R"({"href": "https://a/b", "type": "audio/mpeg"})", true},
        {R"({"href": "https://a/b", "type": "audio/wav"})", true},
        {R"({"href": "https://a/b", "type": "audio/x-m4a"})", false},
        {R"({"href": "https://a/b"})", false},
        {R"({"type": "audio/ogg"})", true},
        {R"("text")", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_episode_link(ordered_json::parse(c.link)), c.episode) << c.link;
}
