// Feed parsing throughput on a large podcast feed, against libxml2 merely building its
// tree from the same bytes (the floor any libxml2-based parser stands on).
#include "core/feedparser/feedparser.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

namespace {

// An RSS 2.0 podcast feed of about 3 MB, items shaped like those of real shows.
const std::string& podcast_feed() {
    static const std::string doc = [] {
        std::string d =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\""
            " xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
            " xmlns:atom=\"http://www.w3.org/2005/Atom\" xmlns:podcast=\"https://podcastindex.org/namespace/1.0\">\n"
            "<channel><title>The Long Show &amp; Friends</title><link>https://show.example.com/</link>"
            "<atom:link rel=\"self\" type=\"application/rss+xml\" href=\"https://show.example.com/feed.xml\"/>"
            "<description>Conversations about everything, weekly.</description><language>en-us</language>"
            "<itunes:author>Long Show Media</itunes:author><itunes:explicit>false</itunes:explicit>"
            "<itunes:image href=\"https://cdn.example.com/art/show.jpg\"/>"
            "<itunes:category text=\"Society &amp; Culture\"><itunes:category text=\"Documentary\"/></itunes:category>"
            "<itunes:owner><itunes:name>Producer</itunes:name><itunes:email>producer@example.com</itunes:email></itunes:owner>\n";
        for (int i = 1; d.size() < 3 * 1024 * 1024; ++i) {
            const std::string n = std::to_string(i);
            d += "<item><title>Episode " + n + ": Caf&#233;s, &#8220;quotes&#8221; &amp; more</title>"
                 "<link>https://show.example.com/episodes/" + n + "</link>"
                 "<guid isPermaLink=\"false\">show-episode-" + n + "-a1b2c3d4</guid>"
                 "<pubDate>Mon, 0" + std::to_string(i % 9 + 1) + " Jan 2024 08:00:00 +0000</pubDate>"
                 "<dc:creator>Host One &amp; Host Two</dc:creator>"
                 "<description>&lt;p&gt;In episode " + n + " we talk about coffee &amp;amp; tea, the &lt;a href=\"/notes/" + n +
                 "\"&gt;show notes&lt;/a&gt; and listener mail.&lt;/p&gt;&lt;ul&gt;&lt;li&gt;00:00 Intro&lt;/li&gt;"
                 "&lt;li&gt;05:30 Main topic&lt;/li&gt;&lt;li&gt;48:10 Mailbag&lt;/li&gt;&lt;/ul&gt;</description>"
                 "<content:encoded><![CDATA[<p>In episode " + n + " we talk about coffee &amp; tea.</p>"
                 "<p>Links: <a href=\"https://example.org/a\">one</a>, <a href=\"https://example.org/b\">two</a>.</p>"
                 "<p>Support the show at <a href=\"https://show.example.com/support\">our page</a>.</p>]]></content:encoded>"
                 "<enclosure url=\"https://cdn.example.com/audio/episode-" + n + ".mp3?source=feed\" length=\"" +
                 std::to_string(40000000 + i * 1000) + "\" type=\"audio/mpeg\"/>"
                 "<itunes:duration>01:02:" + std::to_string(10 + i % 50) + "</itunes:duration>"
                 "<itunes:episode>" + n + "</itunes:episode><itunes:season>" + std::to_string(i / 50 + 1) + "</itunes:season>"
                 "<itunes:episodeType>full</itunes:episodeType><itunes:explicit>no</itunes:explicit>"
                 "<itunes:image href=\"https://cdn.example.com/art/ep" + n + ".jpg\"/>"
                 "<itunes:summary>Coffee, tea and listener mail.</itunes:summary>"
                 "<podcast:transcript url=\"https://cdn.example.com/tx/" + n + ".vtt\" type=\"text/vtt\"/>"
                 "<category>Culture</category></item>\n";
        }
        d += "</channel></rss>\n";
        return d;
    }();
    return doc;
}

void BM_FeedParser(benchmark::State& state) {
    const std::string& doc = podcast_feed();
    for (auto _ : state) {
        quillet::parsed_feed f = quillet::feedparser::parse(doc, {"https://show.example.com/feed.xml", "application/rss+xml"});
        benchmark::DoNotOptimize(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_FeedParser)->Unit(benchmark::kMillisecond);

// One item of 32,000 distinct tags or unknown elements: what a hostile feed may send
// so that each new one is compared with all before it.
enum class hostile_shape { categories, keywords, unknown_elements };

std::string hostile_feed(hostile_shape shape) {
    constexpr int count = 32000;
    std::string body;
    if (shape == hostile_shape::keywords) body += "<itunes:keywords>";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        switch (shape) {
            case hostile_shape::categories: body += "<category>topic " + n + "</category>"; break;
            case hostile_shape::keywords: body += "topic " + n + ","; break;
            case hostile_shape::unknown_elements: body += "<x" + n + ">v</x" + n + ">"; break;
        }
    }
    if (shape == hostile_shape::keywords) body += "</itunes:keywords>";
    return "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>T</title>"
           "<item><title>I</title>" + body + "</item></channel></rss>";
}

void BM_FeedParserHostileItem(benchmark::State& state, hostile_shape shape) {
    const std::string doc = hostile_feed(shape);
    for (auto _ : state) {
        quillet::parsed_feed f = quillet::feedparser::parse(doc);
        benchmark::DoNotOptimize(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK_CAPTURE(BM_FeedParserHostileItem, categories, hostile_shape::categories)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FeedParserHostileItem, keywords, hostile_shape::keywords)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FeedParserHostileItem, unknown_elements, hostile_shape::unknown_elements)->Unit(benchmark::kMillisecond);

void BM_LibxmlTreeOnly(benchmark::State& state) {
    const std::string& doc = podcast_feed();
    xmlInitParser();
    for (auto _ : state) {
        xmlDocPtr tree = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, "UTF-8",
                                       XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        benchmark::DoNotOptimize(tree);
        xmlFreeDoc(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_LibxmlTreeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
