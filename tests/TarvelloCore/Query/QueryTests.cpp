/*
 * Pins down which fields make a query count as non-empty: first fields that must leave it empty,
 * then a table of setters that must each end the emptiness alone.
 */
#include "Query/Query.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvello {

TEST(QueryTests, EmptinessLooksOnlyAtWhatTheQueryAsksFor) {
    EXPECT_TRUE(Query().isEmpty());

    // Exclusions, the typed text, the kind word and the flags alone ask for nothing.
    Query onlyExtras;
    onlyExtras.excluded = {"old"};
    onlyExtras.raw = "-old";
    onlyExtras.kindWord = "pdfs";
    onlyExtras.matchAny = onlyExtras.nameOnly = onlyExtras.exact = true;
    EXPECT_TRUE(onlyExtras.isEmpty());

    // Dates and sizes are set to zero on purpose: isEmpty has to ask whether a bound was given,
    // not whether its value is non-zero.
    const std::vector<std::pair<std::string, std::function<void(Query&)>>> asks = {
        {"terms", [](Query& q) { q.terms = {"a"}; }},
        {"kind", [](Query& q) { q.kind = FileKind::other; }},
        {"extensions", [](Query& q) { q.extensions = {"md"}; }},
        {"folder", [](Query& q) { q.folder = ""; }},
        {"modifiedAfter", [](Query& q) { q.modifiedAfter = Date(0); }},
        {"modifiedBefore", [](Query& q) { q.modifiedBefore = Date(0); }},
        {"minSize", [](Query& q) { q.minSize = 0; }},
        {"maxSize", [](Query& q) { q.maxSize = 0; }},
    };
    for (const auto& [field, set] : asks) {
        // A fresh query each turn keeps an earlier field from hiding one that isEmpty ignores.
        Query q;
        set(q);
        EXPECT_FALSE(q.isEmpty()) << field;
    }
}

} // namespace tarvello
