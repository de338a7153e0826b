/*
 * Checks the scan that accepts or refuses a JSON text by its nesting depth, number of values,
 * indentation and duplicate keys. std::nullopt means the text is taken; otherwise the first
 * problem is returned, with a key path when a key is repeated. A table covers both sides of small
 * limits, and very large texts then show that the scan stops at the limit.
 */
#include "Support/JsonBounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvello {
namespace {

using jsonbounds::Problem;
using Kind = jsonbounds::Problem::Kind;

// `count` zeros in one list.
std::string zeros(std::size_t count) {
    // The list counts as a value too, so the text holds count + 1 values: zeros(9) just fits a
    // limit of 10 and zeros(10) does not.
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "0" : ",0";
    return text + "]";
}

TEST(JsonBounds, RefusesAtTheFirstProblemAndNamesADuplicateKeyWithItsObjects) {
    // Takes three levels and ten values and refuses duplicate keys; maxIndentation keeps its
    // default.
    const jsonbounds::Limits small{3, 10, true};
    struct Case {
        const char* name;
        std::string text;
        std::optional<Problem> expected;
    };
    const std::vector<Case> cases{
        {"plain object", R"({"a": 1, "b": [true, null, "x"]})", std::nullopt},
        {"a scalar alone", R"("text")", std::nullopt},
        {"not JSON", "{ nope", Problem{Kind::notJson, ""}},
        {"cut short", R"({"a": [1, 2)", Problem{Kind::notJson, ""}},
        {"two values", "1 2", Problem{Kind::notJson, ""}},
        {"empty", "", Problem{Kind::notJson, ""}},
        {"nested as deep as taken", "[[[]]]", std::nullopt},
        {"nested one deeper", "[[[[]]]]", Problem{Kind::tooDeep, ""}},
        {"brackets in texts do not nest", R"(["[[[[{{{{"])", std::nullopt},
        {"as many values as taken", zeros(9), std::nullopt},
        {"one value more", zeros(10), Problem{Kind::tooManyElements, ""}},
        {"each container counts", "[[],[],[],[],[],[],[],[],[],[]]", Problem{Kind::tooManyElements, ""}},
        {"a key twice at the top", R"({"a": 1, "b": 2, "a": 3})", Problem{Kind::duplicateKey, "a"}},
        {"a key twice inside", R"({"p": {"q": {"k": 1, "k": 1}}})", Problem{Kind::duplicateKey, "p.q.k"}},
        {"a key twice in a list's object", R"({"s": [{"k": 1}, {"k": 1, "k": 2}]})",
         Problem{Kind::duplicateKey, "s.k"}},
        {"the same key in sibling objects", R"({"s": [{"k": 1}, {"k": 2}], "t": {"k": 3}})", std::nullopt},
        {"keys that differ in case", R"({"k": 1, "K": 2})", std::nullopt},
        {"keys equal once unescaped", R"({"k": 1, "\u006b": 2})", Problem{Kind::duplicateKey, "k"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonbounds::check(c.text, small), c.expected) << c.name;

    // Two spaces of indentation a value and level, counted as the values come.
    jsonbounds::Limits indented{64, 100, false};
    indented.maxIndentation = 2 * 1 + 2 * 2 * 2; // [[0, 0]]: the inner list at 1, its zeros at 2
    EXPECT_EQ(jsonbounds::check("[[0,0]]", indented), std::nullopt);
    // The outer list at level 0 adds nothing, the inner list adds 2 and each zero adds 4. Two
    // zeros make 10, exactly the limit, while the third brings 14.
    EXPECT_EQ(jsonbounds::check("[[0,0,0]]", indented), (Problem{Kind::tooMuchIndentation, ""}));

    // Duplicate keys pass unless refused.
    EXPECT_EQ(jsonbounds::check(R"({"a": 1, "a": 2})", {3, 10, false}), std::nullopt);
}

TEST(JsonBounds, AHostileTextIsRefusedWhereItShows) {
    // Megabytes of open brackets, or millions of values, end at the limit, not at the end of the text.
    EXPECT_EQ(jsonbounds::check(std::string(50'000'000, '['), {64, jsonbounds::maxElements, false}),
              (Problem{Kind::tooDeep, ""}));
    EXPECT_EQ(jsonbounds::check(zeros(jsonbounds::maxElements), {64, jsonbounds::maxElements, false}),
              (Problem{Kind::tooManyElements, ""}));
    // With the list itself counted this is exactly maxElements values, the largest count taken;
    // the call above has one more.
    EXPECT_EQ(jsonbounds::check(zeros(jsonbounds::maxElements - 1), {64, jsonbounds::maxElements, false}),
              std::nullopt);
}

} // namespace
} // namespace tarvello
