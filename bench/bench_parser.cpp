// Feed parsing throughput on the benchmark corpus (1,000 real-sized feeds and one big
// feed), against libxml2 merely building its tree from the same bytes in the same run
// (the floor any libxml2-based parser stands on).
#include "core/feedparser/feedparser.h"
#include "feed_corpus.h"
#include "platform/allocator.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using quillet::bench::corpus;

struct document {
    std::string address;
    std::string text;
};

const std::vector<document>& corpus_feeds() {
    static const std::vector<document> docs = [] {
        std::vector<document> out;
        if (const auto* c = corpus())
            for (const auto& file : c->feeds)
                out.push_back({"http://127.0.0.1/feeds/" + file.filename().string(), quillet::bench::read_whole_file(file)});
        return out;
    }();
    return docs;
}

const std::vector<document>& big_feed() {
    static const std::vector<document> docs = [] {
        std::vector<document> out;
        if (const auto* c = corpus()) out.push_back({"http://127.0.0.1/big.xml", quillet::bench::read_whole_file(c->big)});
        return out;
    }();
    return docs;
}

// The calling thread's processor time: other programs on the machine then slow neither
// side, while page faults and the allocator's work still count.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// As a feed check reads a document: no more than this many entries.
constexpr std::size_t checked_entries = 10000;

double parser_seconds(const document& doc) {
    const double start = thread_seconds();
    {
        quillet::parsed_feed f = quillet::feedparser::parse(doc.text, {doc.address, "application/rss+xml", checked_entries});
        benchmark::DoNotOptimize(f);
    }
    return thread_seconds() - start;
}

// libxml2's own tree build and free. No encoding is named, as the feed parser names none:
// naming one makes libxml2 convert the whole text first.
double libxml_seconds(const document& doc) {
    const double start = thread_seconds();
    xmlDocPtr tree = xmlReadMemory(doc.text.data(), static_cast<int>(doc.text.size()), nullptr, nullptr,
                                   XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    benchmark::DoNotOptimize(tree);
    xmlFreeDoc(tree);
    return thread_seconds() - start;
}

// Each document is parsed by the feed parser and built as a tree by libxml2, each result
// freed inside its own time, under the program's allocator settings; the two take turns
// at going first, so that neither always finds the document in the cache. The iteration
// time is the parser's, and "parser_share_of_libxml_pct" how fast it runs against
// libxml2's tree build (100 = as fast).
void BM_ParserAgainstLibxml(benchmark::State& state, const std::vector<document>& (*documents)()) {
    const auto& docs = documents();
    if (docs.empty()) return state.SkipWithError("../shared/bench is not present");
    xmlInitParser();
    quillet::platform::tune_allocator();
    double parser_s = 0, libxml_s = 0;
    std::int64_t bytes = 0;
    bool parser_first = true;
    for (auto _ : state) {
        double iteration_s = 0;
        for (const auto& doc : docs) {
            if (parser_first) iteration_s += parser_seconds(doc);
            libxml_s += libxml_seconds(doc);
            if (!parser_first) iteration_s += parser_seconds(doc);
            parser_first = !parser_first;
            bytes += static_cast<std::int64_t>(doc.text.size());
        }
        parser_s += iteration_s;
        state.SetIterationTime(iteration_s);
    }
    state.SetBytesProcessed(bytes);
    state.counters["libxml_MiB_per_s"] = static_cast<double>(bytes) / (1 << 20) / libxml_s;
    state.counters["parser_share_of_libxml_pct"] = 100.0 * libxml_s / parser_s;
}
BENCHMARK_CAPTURE(BM_ParserAgainstLibxml, corpus_1000, corpus_feeds)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_ParserAgainstLibxml, big_feed, big_feed)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

// 16 MiB of small items, over twenty times the entries a check reads: the rest must cost little.
void BM_FeedParserEntriesPastTheLimit(benchmark::State& state) {
    std::string doc = "<rss version=\"2.0\"><channel><title>T</title>";
    for (int i = 0; doc.size() < (16u << 20); ++i)
        doc += "<item><title>Entry " + std::to_string(i) + "</title><guid>urn:entry:" + std::to_string(i) + "</guid></item>";
    doc += "</channel></rss>";
    for (auto _ : state) {
        quillet::parsed_feed f = quillet::feedparser::parse(doc, {"http://127.0.0.1/many.xml", "application/rss+xml", checked_entries});
        benchmark::DoNotOptimize(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_FeedParserEntriesPastTheLimit)->Unit(benchmark::kMillisecond);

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

}  // namespace
