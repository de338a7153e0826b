// The long lists of an import are read one element at a time as the parser meets them, with
// no document of the whole file: the snippets and last-row keywords of a settings file, the
// elements of a Raycast list. Each case reads as the whole document's elements do by the
// list rules: the same snippets, items left out, labels and refusals, and no identifier drawn
// for a file that is refused after its list was read.

#include "SettingsFile/RaycastSnippets.h"
#include "SettingsFile/SettingsFile.h"

#include "Localization/Localization.h"
#include "Platform/PathTest.h"
#include "Support/FileIO.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

namespace tarvello::testing {
namespace {

using namespace SettingsFile;
using Json = nlohmann::json;

// Stands in for the disk: any path exists, none is a program and none lies in the application
// folder, so what an import accepts here does not depend on the machine running the test.
class EveryPath : public PathTest {
  public:
    bool exists(std::string_view) const override { return true; }
    bool isProgram(std::string_view) const override { return false; }
    bool isInApplicationFolder(std::string_view) const override { return false; }
};

// Both generators of a run start from this value. They give the same sequence, so they stay level
// exactly as long as both sides draw equally often.
constexpr std::uint64_t seed = 9;
// The identifier of the first listed snippet. One case puts it in the file again: it is taken when
// merging, but free when replacing, where the merge starts from an empty list.
const char* const listedId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// The settings each import starts from, chosen to collide with the cases: "sig" meets "SIG" and "
// sig ", "Mail" meets "mail", and "sp" is both a web search and a last-row keyword.
TarvelloSettings current() {
    TarvelloSettings s;
    s.snippets = {{*Uuid::parse(listedId), "sig", "Signature", "Best,\nAnn"},
                  {*Uuid::parse("11111111-2222-3333-4444-555555555555"), "Mail", "Mail", "ann@example.org"}};
    s.webSearches.push_back({"sp", "Startpage", "https://www.startpage.com/do/search?q={query}", false});
    s.fallbackKeywords = {"sp"};
    return s;
}

// The lists first, then the format and version: a file refused for those is refused after its
// lists were read.
std::string settingsFile(const std::string& members) {
    // The comma is written only when there are members. An empty argument would otherwise give
    // "{," and the case without lists would fail as bad JSON instead of testing absent lists.
    return "{" + members + (members.empty() ? "" : ",") + R"("format":"tarvello-settings","version":1})";
}

// The lines of the items left out, of snippets only when asked.
std::vector<std::string> lines(const std::vector<Skipped>& skipped, bool snippetsOnly = false) {
    // The filter is needed because a settings import reports on the whole file, while the expected
    // merge knows of snippets alone. It goes by the start of the item's text, so it depends on the
    // language set by the test.
    std::vector<std::string> out;
    for (const Skipped& s : skipped)
        if (!snippetsOnly || s.item.starts_with("Snippet")) out.push_back(s.message());
    return out;
}

// A template because the settings' list and a plain vector both pass through it. The identifier is
// part of each row, so a snippet that got another identifier than expected shows up as a
// difference.
template <typename List> std::vector<std::string> shown(const List& snippets) {
    std::vector<std::string> out;
    for (const Snippet& s : snippets)
        out.push_back(s.id.text() + " " + s.keyword + " | " + s.name + " | " + s.text);
    return out;
}

// The last-row keywords the file's list leaves, by the rule of the settings import: those of a
// web search, added to the ones listed in a merge.
std::vector<std::string> lastRow(const std::vector<std::string>& file, const SharedList<WebSearch>& searches,
                                 const SharedList<std::string>& listed, Mode mode) {
    // Must be given the searches as they stand after the import, since a file may bring the web
    // search that its own last-row keyword names.
    std::unordered_set<std::string> known;
    for (const WebSearch& w : searches)
        known.insert(w.keyword);
    // A merge starts from the listed keywords and keeps them without checking them against the
    // searches. A replacement starts empty.
    std::vector<std::string> out = mode == Mode::merge ? listed.toVector() : std::vector<std::string>{};
    // Repeats are dropped only in a merge. For the file's zz, sp, g, zz, nope and an empty
    // keyword, with sp listed and both sp and zz known, a merge gives sp, zz. A replacement where
    // only zz is known gives zz, zz.
    for (const std::string& keyword : file)
        if (known.count(keyword) > 0 &&
            (mode == Mode::replace || std::find(out.begin(), out.end(), keyword) == out.end()))
            out.push_back(keyword);
    return out;
}

// Runs each file through read in both modes and compares the result with one built from decode and
// mergeSnippets. Refused files are checked for their kind of error instead.
TEST(SettingsImportLists, SettingsFilesReadAsTheirWholeDocument) {
    // Labels and messages are compared as text, among them "Snippets" and the "Snippet" prefix
    // that lines looks for, so the language has to be fixed first.
    l10n::setLanguage("en");
    struct Case {
        const char* name;
        std::string bytes;
        // Empty means the file must be accepted in both modes. Otherwise it is the exact refusal
        // expected, again the same in both.
        std::optional<ReadError::Kind> refused;
    };
    // The key names the member at fault. It is empty when no member can be blamed: the bytes are
    // not JSON, or the outermost value is not an object.
    const auto malformed = [](const char* key) { return ReadError::Kind(ReadError::Malformed{key}); };
    // The two lists differ in strictness: an unreadable snippet does not stop the import, but a
    // single last-row keyword that is not text refuses the file. The nested cases guard against
    // matching a key at the wrong depth: in the one with folders, only the snippet "s" belongs to
    // the file's own list, not "f", "o" or "p".
    const Case cases[] = {
        {"unreadable elements among the snippets",
         settingsFile(
             R"("snippets":[{"keyword":"a","text":"t"},5,"text",null,true,[{"keyword":"x","text":"y"}],
             {"keyword":"b"},{"keyword":"","text":"t","name":"Nameless"},{"keyword":3,"text":"t"},
             {"keyword":"c","text":"u","name":"C","id":"0F0F0F0F-C36C-495A-93FC-0C247A3E6E5F"},{}])"),
         std::nullopt},
        {"values nested inside the snippets",
         settingsFile(
             R"("snippets":[{"keyword":"n","text":"t","extra":{"snippets":[{"keyword":"inner","text":"x"}],
             "fallbackKeywords":["sp"]}},{"keyword":"m","text":"t","more":[[[{"keyword":"deep","text":"d"}]],[]]},
             [[{"keyword":"deeper","text":"d"}]],{"keyword":"o","text":"t","name":{"first":"x"}}])"),
         std::nullopt},
        {"lists of the same names inside other values",
         settingsFile(R"("folders":{"snippets":[{"keyword":"f","text":"t"}]},
             "other":{"snippets":[{"keyword":"o","text":"t"}],"fallbackKeywords":["sp"]},
             "more":[{"snippets":[{"keyword":"p","text":"t"}]},["sp"]],"snippets":[{"keyword":"s","text":"t"}])"),
         std::nullopt},
        {"identifiers taken by the list and by each other",
         settingsFile(std::string(R"("snippets":[{"keyword":"one","text":"t","id":")") + listedId +
                      R"("},{"keyword":"two","text":"t","id":"0F0F0F0F-C36C-495A-93FC-0C247A3E6E5F"},
             {"keyword":"three","text":"t","id":"0F0F0F0F-C36C-495A-93FC-0C247A3E6E5F"},
             {"keyword":"four","text":"t","id":"not an identifier"},{"keyword":"five","text":"t","id":7}])"),
         std::nullopt},
        {"keywords taken, in another case or with spaces",
         settingsFile(R"("snippets":[{"keyword":"SIG","text":"other"},{"keyword":" sig ","text":"Best,\nAnn",
             "name":"Signature"},{"keyword":"new","text":"1"},{"keyword":"NEW","text":"2"},{"keyword":"mail",
             "text":"ann@example.org","name":"Mail"}])"),
         std::nullopt},
        {"last-row keywords before the web searches they name",
         settingsFile(R"("fallbackKeywords":["zz","sp","g","zz","nope",""],
             "webSearches":[{"keyword":"zz","name":"Z","url":"https://z.example/?q={query}"}])"),
         std::nullopt},
        {"empty lists", settingsFile(R"("snippets":[],"fallbackKeywords":[])"), std::nullopt},
        {"lists of null", settingsFile(R"("snippets":null,"fallbackKeywords":null)"), std::nullopt},
        {"no lists", settingsFile(""), std::nullopt},
        {"a last-row keyword that is a number", settingsFile(R"("fallbackKeywords":["sp",5])"),
         malformed("fallbackKeywords")},
        {"a last-row keyword that is a list", settingsFile(R"("fallbackKeywords":["sp",["g"]])"),
         malformed("fallbackKeywords")},
        {"a last-row keyword that is an object", settingsFile(R"("fallbackKeywords":[{"k":"g"},"sp"])"),
         malformed("fallbackKeywords")},
        {"a last-row keyword that is null", settingsFile(R"("fallbackKeywords":["sp",null])"),
         malformed("fallbackKeywords")},
        {"last-row keywords as one text", settingsFile(R"("fallbackKeywords":"sp")"),
         malformed("fallbackKeywords")},
        {"snippets as one object", settingsFile(R"("snippets":{"keyword":"a","text":"t"})"),
         malformed("snippets")},
        {"a wrong type after the snippets",
         settingsFile(R"("snippets":[{"keyword":"a","text":"t"}],"preferences":5)"),
         malformed("preferences")},
        {"a wrong type read before the last-row keywords",
         settingsFile(R"("fallbackKeywords":["sp"],"webSearches":1)"), malformed("webSearches")},
        {"a snippet's key twice",
         settingsFile(R"("snippets":[{"keyword":"a","text":"t"},{"keyword":"b","text":"t","keyword":"c"}])"),
         ReadError::DuplicateKey{"snippets.keyword"}},
        {"the snippets twice", settingsFile(R"("snippets":[{"keyword":"a","text":"t"}],"snippets":[])"),
         ReadError::DuplicateKey{"snippets"}},
        {"the last-row keywords twice",
         settingsFile(R"("fallbackKeywords":["sp"],"fallbackKeywords":["sp"])"),
         ReadError::DuplicateKey{"fallbackKeywords"}},
        {"another format after the snippets",
         R"({"snippets":[{"keyword":"a","text":"t"}],"fallbackKeywords":["sp"],"format":"other","version":1})",
         ReadError::WrongFormat{"other"}},
        {"a newer version after the snippets",
         R"({"snippets":[{"keyword":"a","text":"t"}],"format":"tarvello-settings","version":2})",
         ReadError::NewerVersion{2}},
        {"not JSON after the snippets", R"({"snippets":[{"keyword":"a","text":"t"}],"format":})",
         malformed("")},
        {"a list, not an object", R"([{"snippets":[{"keyword":"a","text":"t"}]}])", malformed("")},
    };
    const EveryPath paths;
    const TarvelloSettings listed = current();
    for (const Case& c : cases) {
        for (const Mode mode : {Mode::replace, Mode::merge}) {
            const std::string name = std::string(c.name) + (mode == Mode::merge ? ", merged" : ", replacing");
            // New generators for each run, so draws made in one case or mode cannot shift the
            // identifiers of the next.
            SeededRandomSource random(seed), expectedRandom(seed);
            try {
                // Throws ReadError for a refused file, which skips the expected merge below and
                // leaves expectedRandom without a single draw.
                const Result result = read(c.bytes, listed, mode, paths, random);
                ASSERT_FALSE(c.refused) << name << ": accepted";
                // The whole document's elements, merged by the snippet rules.
                const FileBody body = decode(c.bytes);
                // When replacing, the listed snippets must not count as taken, so the expected
                // merge starts from nothing. When merging, their keywords and identifiers are
                // already there.
                const std::vector<Snippet> into =
                    mode == Mode::merge ? listed.snippets.toVector() : std::vector<Snippet>{};
                // A file without snippets leaves the listed ones as they are, even when replacing.
                // That differs from an empty list, which goes through the merge and, when
                // replacing, leaves no snippets.
                const SnippetMerge expected = body.snippets
                                                  ? mergeSnippets(*body.snippets, into, expectedRandom)
                                                  : SnippetMerge{listed.snippets.toVector(), 0, {}};
                EXPECT_EQ(shown(result.settings.snippets), shown(expected.snippets)) << name;
                EXPECT_EQ(lines(result.skipped, true), lines(expected.skipped)) << name;
                // The label depends on the mode: the bare word "Snippets" when replacing, the
                // number of added snippets when merging.
                const bool labelled =
                    std::find(result.applied.begin(), result.applied.end(),
                              mode == Mode::replace ? "Snippets" : count(expected.added, "snippet")) !=
                    result.applied.end();
                // Replacing with an empty list still counts as applied, because it changes the
                // settings. A merge that adds nothing must not be labelled.
                EXPECT_EQ(labelled, body.snippets && (mode == Mode::replace || expected.added > 0)) << name;
                // Uses the searches of the result, not the listed ones, so that "zz" is known
                // although the file names it before defining its search. Without the list in the
                // file, the listed keywords stay.
                EXPECT_EQ(result.settings.fallbackKeywords,
                          body.fallbackKeywords ? lastRow(*body.fallbackKeywords, result.settings.webSearches,
                                                          listed.fallbackKeywords, mode)
                                                : listed.fallbackKeywords.toVector())
                    << name;
            } catch (const ReadError& error) {
                // Has to come before the comparison, which reads the optional's value. It also
                // reports an unexpected refusal with its message.
                ASSERT_TRUE(c.refused) << name << ": " << error.message();
                EXPECT_EQ(error.kind, *c.refused) << name;
            }
            // Stands after the try block so that it covers both outcomes. For an accepted file
            // both sides must have drawn equally often; for a refused one expectedRandom is
            // untouched, so read must not have drawn either.
            EXPECT_EQ(random.next(), expectedRandom.next()) << name << ": identifiers drawn";
        }
    }
}

// Works out the expected result or refusal once per list from a full parse, then holds four ways
// of reading the same bytes against it, two from memory and two from a file.
TEST(SettingsImportLists, RaycastListsReadAsTheirWholeDocument) {
    l10n::setLanguage("en");
    using Kind = RaycastSnippets::ReadError::Kind;
    // No outcome is written beside these; it is derived below. The last four are refused as a
    // whole: an object, a bare text, a second value after the list, and a list that breaks off.
    const std::string cases[] = {
        R"([{"text":"Best","keyword":"sig","name":"Signature"},{"text":"Other","keyword":"SIG"},"a string",5,
            null,{"keyword":"notext"},{"text":"no keyword"},{"text":"hello","keyword":"hi","name":"Greeting"}])",
        R"([{"text":"t","keyword":"a","extra":[{"text":"inner","keyword":"inner"}],"more":{"x":[[1],[2]]}},
            [{"text":"in a list","keyword":"listed"}],[[]],{"text":{"nested":"t"},"keyword":"b"},
            {"text":"t","keyword":{"k":1}},{"text":"t","keyword":"c","name":["n"]}])",
        R"([null])",
        R"([[]])",
        R"([])",
        R"({"snippets":[{"text":"t","keyword":"a"}]})",
        R"("a text")",
        R"([{"text":"t","keyword":"a"}] [])",
        R"([{"text":"t","keyword":"a"},)",
    };
    TempFolder folder;
    for (const std::string& bytes : cases) {
        TarvelloSettings settings = current();
        // The whole document's elements, merged as a list of them all.
        SeededRandomSource expectedRandom(seed);
        // Exactly one of these two is set for each list, which is what lets the checks below tell
        // a wrong acceptance from a wrong refusal.
        std::optional<Result> expected;
        std::optional<Kind> expectedRefusal;
        // With exceptions turned off, bad input comes back as a discarded value, so broken JSON
        // and a value that is not a list can share one branch.
        const Json document = Json::parse(bytes, nullptr, false);
        if (document.is_discarded() || !document.is_array()) {
            expectedRefusal = Kind::notSnippetList;
        } else if (document.empty()) {
            // Only a list without elements lands here. A list holding just null is not empty and
            // goes on to addSnippets, even though it has no usable snippet.
            expectedRefusal = Kind::noSnippets;
        } else {
            // One entry per element, unreadable ones included, so that addSnippets sees the same
            // sequence as the file has.
            std::vector<Lossy<FileSnippet>> elements;
            for (const Json& element : document)
                elements.push_back(RaycastSnippets::snippet(element));
            expected = addSnippets(elements, settings, expectedRandom);
        }

        // Taken once, after the expected merge, because each call moves the generator on. Asking
        // again for every way would compare against a different number each time.
        const std::uint64_t expectedNext = expectedRandom.next();
        const std::string path = folder.file("list.json");
        fileio::writeAtomically(path, bytes);
        using Read = std::function<Result(RandomSource&)>;
        // The last two return only the elements, so addSnippets is called on them here to give all
        // four the same shape. A refusal is thrown while its argument is evaluated, before the
        // generator is used.
        const std::pair<const char*, Read> ways[] = {
            {"read", [&](RandomSource& r) { return RaycastSnippets::read(bytes, settings, r); }},
            {"readFile", [&](RandomSource& r) { return RaycastSnippets::readFile(path, settings, r); }},
            {"fileSnippets",
             [&](RandomSource& r) { return addSnippets(RaycastSnippets::fileSnippets(path), settings, r); }},
            {"snippets",
             [&](RandomSource& r) { return addSnippets(RaycastSnippets::snippets(bytes), settings, r); }},
        };
        for (const auto& [way, read] : ways) {
            SeededRandomSource random(seed);
            try {
                const Result result = read(random);
                ASSERT_TRUE(expected) << way << " took " << bytes;
                // Compared as text first, so a failure shows readable rows. The comparison of the
                // whole settings after it also covers what a snippet import must leave alone, such
                // as the web searches.
                EXPECT_EQ(shown(result.settings.snippets), shown(expected->settings.snippets))
                    << way << ": " << bytes;
                EXPECT_EQ(result.settings, expected->settings) << way << ": " << bytes;
                EXPECT_EQ(lines(result.skipped), lines(expected->skipped)) << way << ": " << bytes;
                EXPECT_EQ(result.applied, expected->applied) << way << ": " << bytes;
            } catch (const RaycastSnippets::ReadError& error) {
                ASSERT_TRUE(expectedRefusal) << way << " refused " << bytes;
                EXPECT_EQ(error.kind, *expectedRefusal) << way << ": " << bytes;
            }
            // Reached after success and refusal alike. For a refused list, expectedNext is the
            // first number of the seed, so any draw made before the refusal fails here.
            EXPECT_EQ(random.next(), expectedNext) << way << ": identifiers drawn for " << bytes;
        }
    }
}

} // namespace
} // namespace tarvello::testing
