// Evaluates the Python boolean expressions on the "Expect:" lines of the conformance
// corpus against a parsed_feed, reading it the way the Python library's result reads
// (its key aliases, "enclosures", "category", "license").
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <string>
#include <string_view>

namespace quillet::testing {

enum class verdict { pass, fail, skip };

struct evaluation {
    verdict outcome;
    std::string why;  // for fail and skip
};

// Skips what the evaluator cannot judge: unsupported syntax, parsed date tuples,
// "*_detail" keys other than ['value'], content parameters other than the value, and
// names the parsed_feed does not carry (HTTP headers and the like).
evaluation evaluate_expectation(std::string_view expression, const parsed_feed& result);

}  // namespace quillet::testing
