// Runs the Python feed library's own test feeds through our parser and checks their
// "Expect:" lines (see ../shared/testdata/feedparser/README.md).
#include "core/feedparser/feedparser.h"
#include "expect_eval.h"
#include "shared_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using quillet::feedparser::parse;
using quillet::feedparser::parse_options;
using quillet::testing::evaluate_expectation;
using quillet::testing::verdict;

// One test feed as the tests use it. expect is empty when no "Expect:" line could be read, and
// options keep their defaults for a file read as local.
struct corpus_file {
    std::string relative;  // "wellformed/rss/foo.xml"
    std::string bytes;
    std::string expect;
    parse_options options;
};

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trimmed(std::string_view s) {
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    // Blank input has to leave here, because substr would throw std::out_of_range with b at npos.
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

// The header comment's value for "Name:", or "" (files in UTF-16/32 have none we can read this way).
std::string header_field(const std::string& bytes, const std::string& name, const std::string& sub = "") {
    // Only the first 4096 bytes are searched, so a matching line further down in the feed's
    // content is not taken for the header.
    std::istringstream lines(bytes.substr(0, 4096));
    for (std::string line; std::getline(lines, line);) {
        std::string t = trimmed(line);
        if (t.rfind(name + ":", 0) != 0) continue;
        std::string value = trimmed(t.substr(name.size() + 1));
        if (sub.empty()) return value;
        // With value "Content-type: text/xml" and sub "Content-type", the 13 characters dropped
        // are the 12 of the name and its colon, which leaves "text/xml" after trimming. A line for
        // another field falls through, and the search goes on to the next one.
        if (value.size() > sub.size() && std::equal(sub.begin(), sub.end(), value.begin(),
                                                    [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return trimmed(value.substr(sub.size() + 1));
    }
    return {};
}

// The library's own runs serve the files named "http..." from this address, with their
// Header lines (text/xml by default), and read the others as local files without an address.
corpus_file load(const fs::path& root, const fs::path& file) {
    corpus_file c;
    c.relative = fs::relative(file, root).generic_string();
    c.bytes = read_bytes(file);
    c.expect = header_field(c.bytes, "Expect");
    // Only the file name is tested, so a folder with "http" in its name changes nothing.
    if (file.filename().string().find("http") == std::string::npos) return c;
    c.options.content_type = header_field(c.bytes, "Header", "Content-type");
    if (c.options.content_type.empty()) c.options.content_type = "text/xml";
    // A Content-Location given by the feed wins over the address built from its path.
    const std::string location = header_field(c.bytes, "Header", "Content-Location");
    c.options.base_url = !location.empty() ? location : "http://127.0.0.1:8097/tests/" + c.relative;
    return c;
}

// Directory iteration has no fixed order, so sorting keeps the list of failures the same from run
// to run. A missing folder throws.
std::vector<fs::path> xml_files(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".xml") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FeedParserConformance, MeetsNinetyPercentOfTheLibraryExpectations) {
    QUILLET_REQUIRE_TESTDATA(root, "feedparser");
    int passed = 0, failed = 0, skipped = 0;
    std::vector<std::string> failures;
    std::map<std::string, int> skip_reasons;
    for (const char* folder : {"rss", "rdf", "atom", "atom10", "itunes", "amp", "base", "namespace"}) {
        for (const auto& file : xml_files(root / "wellformed" / folder)) {
            const corpus_file c = load(root, file);
            ASSERT_FALSE(c.expect.empty()) << c.relative;
            const quillet::parsed_feed result = parse(c.bytes, c.options);
            // nlohmann's dump throws on invalid UTF-8, so this also catches text that was not
            // converted properly.
            EXPECT_NO_THROW((void)quillet::to_json(result).dump()) << c.relative;
            const auto e = evaluate_expectation(c.expect, result);
            if (e.outcome == verdict::pass) ++passed;
            // The reason is cut at its first colon, so "parsed date: updated_parsed" and "parsed
            // date: time tuple" are counted together under "parsed date".
            if (e.outcome == verdict::skip) ++skipped, ++skip_reasons[e.why.substr(0, e.why.find(':'))];
            if (e.outcome == verdict::fail) ++failed, failures.push_back(c.relative + "  [" + c.expect + "]  " + e.why);
        }
    }
    std::cout << "conformance: " << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
    for (const auto& [why, n] : skip_reasons) std::cout << "  skipped " << n << ": " << why << "\n";
    for (const auto& f : failures) std::cout << "  FAIL " << f << "\n";
    // Without this a run that skipped everything would pass, as 0 >= 0 holds below.
    ASSERT_GT(passed + failed, 0);
    // Whole numbers avoid rounding: of 50 judged files, 45 passes give 450 >= 450 and meet the
    // bar, while 44 give 440 and miss it. Skipped files count on neither side.
    EXPECT_GE(passed * 10, (passed + failed) * 9) << "pass rate under 90%";
}

// Broken documents and every encoding must come back, quickly, with something to show.
TEST(FeedParserConformance, SurvivesIllformedAndEncodingFiles) {
    QUILLET_REQUIRE_TESTDATA(root, "feedparser");
    int files = 0;
    for (const char* folder : {"illformed", "encoding"}) {
        for (const auto& file : xml_files(root / folder)) {
            const corpus_file c = load(root, file);
            const auto start = std::chrono::steady_clock::now();
            const quillet::parsed_feed result = parse(c.bytes, c.options);
            const auto spent = std::chrono::steady_clock::now() - start;
            // The time covers parse alone; the file was read before the clock started.
            EXPECT_LT(spent, std::chrono::seconds(2)) << c.relative;
            EXPECT_NO_THROW((void)quillet::to_json(result).dump()) << c.relative;
            ++files;
        }
    }
    EXPECT_GT(files, 90);
}

// What "feed.dat" keeps of each parse (everything but the malformed-document reason)
// reads back as the same parse, written in the library's own form.
TEST(FeedParserConformance, EveryParseReadsBackFromItsStoredForm) {
    QUILLET_REQUIRE_TESTDATA(root, "feedparser");
    int files = 0;
    for (const auto& file : xml_files(root)) {
        const corpus_file c = load(root, file);
        quillet::parsed_feed parsed = parse(c.bytes, c.options);
        parsed.status = 200;
        parsed.href = c.options.base_url;
        // Cleared before either form is made, so that the reason cannot make a malformed file
        // differ after the round trip.
        parsed.bozo_exception.clear();
        std::ostringstream stored;
        quillet::write_stored_form(stored, parsed);
        const quillet::ordered_json expected = quillet::to_json(parsed);
        // This compares text, so the writer must emit its keys in the very order to_json inserts
        // them, which ordered_json preserves.
        ASSERT_EQ(stored.str(), expected.dump()) << c.relative;
        const quillet::parsed_feed back = quillet::parsed_feed_from_json(quillet::ordered_json::parse(stored.str()));
        ASSERT_EQ(quillet::to_json(back), expected) << c.relative;
        ++files;
    }
    EXPECT_GT(files, 1000);
}

}  // namespace
