// The hashed merge against the rule it replaces: each element compared with every entry of
// the list, the first entry with an equal keyword (ignoring case) deciding.

#include "SettingsFile/MergeIndex.h"
#include "SettingsFile/SettingsFile.h"

#include "Actions/AliasEngine.h"
#include "Localization/Localization.h"
#include "Platform/PathTest.h"
#include "Support/RandomSource.h"
#include "Support/TerminalText.h"
#include "Support/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarvello::testing {
namespace {

using namespace SettingsFile;

// Answers that let no path test refuse an alias: each path exists, none is a program and none lies
// in an application folder. What remains to be refused is then the keyword.
class EveryPath : public PathTest {
  public:
    bool exists(std::string_view) const override { return true; }
    bool isProgram(std::string_view) const override { return false; }
    bool isInApplicationFolder(std::string_view) const override { return false; }
};

// The rule as it stood: a scan of the list for each element.
template <class List>
Uuid scannedIdentifier(const std::optional<Uuid>& own, const List& list, RandomSource& random) {
    // An element keeps its own identifier only while no entry of the list has it. Otherwise one is
    // drawn from random, so the number and order of draws shape the result, and the hashed merge
    // must draw at the same points to come out equal.
    if (own && std::none_of(list.begin(), list.end(), [&](const auto& e) { return e.id == *own; }))
        return *own;
    return Uuid::random(random);
}

// Strips spaces and tabs but not line breaks: "\tA" becomes "A", while "b\n" keeps its break and
// is later refused as holding a control character.
std::string trimmed(std::string_view s) {
    const std::size_t begin = s.find_first_not_of(" \t");
    // A text of nothing but blanks must end here, since substr throws when it is asked to start at
    // npos.
    if (begin == std::string_view::npos) return {};
    // For " a " the first and the last character kept are both at 1, which gives a length of 1 - 1
    // + 1 = 1.
    return std::string(s.substr(begin, s.find_last_not_of(" \t") - begin + 1));
}

// The reference for mergeSnippets. The order of the checks decides which reason is reported:
// unreadable, then empty, then control characters, then a taken keyword. Each element is compared
// with the growing merge.snippets, so an element accepted earlier from the same file blocks a
// later one just as a listed entry does.
SnippetMerge scannedSnippets(const std::vector<Lossy<FileSnippet>>& elements, std::vector<Snippet> into,
                             RandomSource& random) {
    SnippetMerge merge;
    merge.snippets = std::move(into);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]) {
            merge.skipped.push_back(defaultUnreadableItem(i));
            continue;
        }
        const FileSnippet& element = *elements[i];
        // The label shows the keyword as the file wrote it, before trimming, and the name when the
        // keyword is empty.
        const std::string label = "Snippet " + (element.keyword.empty() ? element.name : element.keyword);
        const std::string keyword = trimmed(element.keyword);
        if (keyword.empty() || element.text.empty()) {
            merge.skipped.push_back({label, Skipped::Invalid{std::string(snippetRule)}});
            continue;
        }
        // A keyword no one can type: a line break or another control character in it.
        if (std::any_of(keyword.begin(), keyword.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
            // The label contains the refused control character, so it is escaped before it is put
            // in the report.
            merge.skipped.push_back({terminaltext::escaped(label), Skipped::Invalid{keywordControlRule()}});
            continue;
        }
        // The name falls back to the trimmed keyword before the comparison below, so an unnamed
        // element can still equal an entry whose name is its keyword.
        const std::string name = element.name.empty() ? keyword : element.name;
        // The first match decides. With "dup", "DUP" and "Dup" listed, "DUP" from the file meets
        // "dup", counts as different and is reported, although an exact twin stands further down.
        const auto existing =
            std::find_if(merge.snippets.begin(), merge.snippets.end(),
                         [&](const Snippet& s) { return text::equalIgnoringCase(s.keyword, keyword); });
        if (existing != merge.snippets.end()) {
            // The match ignored case, but this comparison does not. An exact repetition is dropped
            // without a word; a difference in keyword, name or text is reported. The identifier
            // plays no part.
            const bool same =
                existing->keyword == keyword && existing->name == name && existing->text == element.text;
            if (!same) merge.skipped.push_back({label, Skipped::KeywordTaken{"snippet " + existing->name}});
            continue;
        }
        // The identifier is checked against the list as it is before this element joins it.
        merge.snippets.push_back(
            Snippet{scannedIdentifier(element.id, merge.snippets, random), keyword, name, element.text});
        ++merge.added;
    }
    return merge;
}

// Aliases as they stood, for the targets of these cases (all of them addresses).
AliasMerge scannedAliases(const std::vector<Lossy<FileAlias>>& elements, std::vector<UserAlias> into,
                          const PathTest& paths, RandomSource& random) {
    // Unlike the snippets, a taken keyword is looked for before the alias is judged, so an alias
    // that is both taken and invalid is reported as taken, or passes silently when it equals the
    // entry.
    AliasMerge merge;
    merge.aliases = std::move(into);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]) {
            // Positions are shown counting from one: the element at index 0 is "Alias 1".
            merge.skipped.push_back({"Alias " + std::to_string(i + 1), Skipped::Unreadable{}});
            continue;
        }
        const std::string keyword = AliasEngine::normalized(elements[i]->keyword);
        const std::string target = AliasEngine::normalized(elements[i]->target);
        // An alias without a keyword is named by its target, so that the report still tells which
        // one was meant.
        const std::string label = "Alias " + (keyword.empty() ? target : keyword);
        const auto existing =
            std::find_if(merge.aliases.begin(), merge.aliases.end(),
                         [&](const UserAlias& a) { return text::equalIgnoringCase(a.keyword, keyword); });
        if (existing != merge.aliases.end()) {
            if (existing->keyword != keyword || existing->target != target)
                merge.skipped.push_back({label, Skipped::KeywordTaken{"alias " + existing->keyword}});
            continue;
        }
        if (AliasEngine::problem(keyword, target, {}, paths)) {
            // One reason is enough here: the targets are valid addresses, so a problem can only
            // lie in the keyword.
            merge.skipped.push_back({label, Skipped::Invalid{std::string(keywordRule)}});
            continue;
        }
        merge.aliases.push_back({scannedIdentifier(elements[i]->id, merge.aliases, random), keyword, target});
        ++merge.added;
    }
    return merge;
}

// Web searches as they stood, for searches of valid addresses.
std::pair<std::vector<WebSearch>, std::vector<Skipped>>
scannedWebSearches(const std::vector<WebSearch>& elements, std::vector<WebSearch> base) {
    // Web searches carry no identifiers, so this reference needs no random source and returns just
    // the list and what was left out.
    std::vector<Skipped> skipped;
    for (const WebSearch& search : elements) {
        // A keyword that breaks its line is refused too, and listed escaped.
        const std::string label = terminaltext::escaped("Web search " + search.keyword);
        // The keyword is not trimmed here: " a " holds a space and is refused, where a snippet
        // with the same keyword would become "a".
        if (search.keyword.empty() || search.keyword.find(' ') != std::string::npos ||
            keywordBreaksLine(search.keyword)) {
            skipped.push_back({label, Skipped::Invalid{std::string(keywordRule)}});
            continue;
        }
        const auto existing = std::find_if(base.begin(), base.end(), [&](const WebSearch& w) {
            return text::equalIgnoringCase(w.keyword, search.keyword);
        });
        if (existing != base.end()) {
            // The whole search is compared, so a different address under the same keyword is
            // reported, while an equal search is passed over silently.
            if (!(*existing == search))
                skipped.push_back({label, Skipped::KeywordTaken{"web search " + existing->name}});
            continue;
        }
        base.push_back(search);
    }
    return {std::move(base), std::move(skipped)};
}

// One list and one file, given as keywords alone. The tests derive identifiers, names and contents
// from the position of each keyword, so reordering or inserting keywords also changes which
// elements carry an identifier or a differing text.
struct Case {
    const char* name;
    std::vector<std::string> listed; // keywords already in the list, in order
    std::vector<std::string> file;   // keywords of the file, in order
};

// Built once and shared by the tests below. The cases aim at places where a hash key could part
// from a comparison ignoring case: composed and decomposed accents, the final sigma, the sharp s,
// the dotted I, digraphs with a title case, and bytes that are not UTF-8.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"duplicates differing only in case",
         {"sig", "Mail"},
         {"SIG", "sig", "mail", "MAIL", "new", "NEW", "New"}},
        {"non-ASCII case and canonical forms",
         {"École", "ärger", "ΟΔΟΣ"},
         {"école", "ÉCOLE", "e\u0301cole", "E\u0301COLE", "ÄRGER", "a\u0308rger", "οδος", "οδοσ", "ΟΔΟΣ"}},
        {"foldings lower-casing does not make",
         {"Straße", "İstanbul"},
         {"STRASSE", "strasse", "straße", "istanbul", "i\u0307stanbul", "ISTANBUL", "ǅ", "ǆ", "Ǆ"}},
        {"duplicates inside the file", {}, {"a", "A", "b", "a", "B", "ä", "Ä", "a\u0308", "b"}},
        {"duplicates already in the list", {"dup", "DUP", "Dup"}, {"dUp", "dup", "DUP", "Dup"}},
        {"broken UTF-8", {"\xff"}, {"\xfe", "x\xc3", "X\xc3", "\xff"}},
        {"spaces, tabs and nothing", {"a"}, {" a ", "\tA", " ", "", "two words", "Two Words", "b\n", "B\n"}},
    };
    return table;
}

// Identifiers drawn from a small pool, so that some collide with the list and with each other.
Uuid pooled(std::size_t i) {
    // Only the last byte varies, between 0 and 2, so positions 0 and 3 get the same identifier.
    Uuid id;
    id.bytes[15] = static_cast<std::uint8_t>(i % 3);
    return id;
}

// Runs the hashed merge and the scan on equal input and expects equal lists, counts and reports.
// In the first case "new" is added, "sig" equals its entry and passes silently, and SIG, mail,
// MAIL, NEW and New are reported, which with the unreadable element in front makes six left out.
TEST(SettingsFileMerge, SnippetsMergeAsTheScanOfTheListDid) {
    for (const Case& c : cases()) {
        std::vector<Snippet> listed;
        for (std::size_t i = 0; i < c.listed.size(); ++i)
            listed.push_back({pooled(i), c.listed[i], c.listed[i], "text"});
        // The file opens with an unreadable element, so each case covers that path and the
        // keywords sit one position further on than in the table.
        std::vector<Lossy<FileSnippet>> file{std::nullopt};
        // Odd positions carry an identifier from the pool, and each fourth element has another
        // text. At i = 3 both hold: the identifier is that of pooled(0), and the text differs from
        // that of the listed entries.
        for (std::size_t i = 0; i < c.file.size(); ++i)
            file.push_back(FileSnippet{i % 2 ? std::optional<Uuid>(pooled(i)) : std::nullopt, c.file[i], "",
                                       i % 4 == 3 ? "other text" : "text"});
        // Two sources with the same seed give both merges the same sequence. With one shared
        // source the second merge would draw other identifiers and the lists would differ for no
        // real reason.
        SeededRandomSource randomA(7), randomB(7);
        const SnippetMerge hashed = mergeSnippets(file, listed, randomA);
        const SnippetMerge scanned = scannedSnippets(file, listed, randomB);
        EXPECT_EQ(hashed.snippets, scanned.snippets) << c.name;
        EXPECT_EQ(hashed.added, scanned.added) << c.name;
        EXPECT_EQ(hashed.skipped, scanned.skipped) << c.name;
    }
}

// The same comparison for aliases, with addresses as targets, so that keyword handling is what the
// two sides can disagree on.
TEST(SettingsFileMerge, AliasesMergeAsTheScanOfTheListDid) {
    const EveryPath paths;
    for (const Case& c : cases()) {
        std::vector<UserAlias> listed;
        for (std::size_t i = 0; i < c.listed.size(); ++i)
            listed.push_back({pooled(i), c.listed[i], "https://example.org/"});
        std::vector<Lossy<FileAlias>> file{std::nullopt};
        // As with the snippets, odd positions bring an identifier, and positions 3, 7 and so on
        // bring another target, which turns a silent repetition into a reported one.
        for (std::size_t i = 0; i < c.file.size(); ++i)
            file.push_back(FileAlias{i % 2 ? std::optional<Uuid>(pooled(i)) : std::nullopt, c.file[i],
                                     i % 4 == 3 ? "https://other.example/" : "https://example.org/"});
        SeededRandomSource randomA(7), randomB(7);
        const AliasMerge hashed = mergeAliases(file, listed, paths, randomA);
        const AliasMerge scanned = scannedAliases(file, listed, paths, randomB);
        EXPECT_EQ(hashed.aliases, scanned.aliases) << c.name;
        EXPECT_EQ(hashed.added, scanned.added) << c.name;
        EXPECT_EQ(hashed.skipped, scanned.skipped) << c.name;
    }
}

// Web searches are merged here through read(), so the case has to become the bytes of a settings
// file first. The scan then works on the searches as they came back out of that JSON.
TEST(SettingsFileMerge, WebSearchesMergeAsTheScanOfTheListDid) {
    l10n::setLanguage("en");
    const EveryPath paths;
    for (const Case& c : cases()) {
        TarvelloSettings current;
        // Empties the list a fresh TarvelloSettings starts with, so that the keywords of the case
        // are the only ones to meet.
        current.webSearches.clear();
        for (const std::string& keyword : c.listed)
            current.webSearches.push_back(
                {keyword, "Listed " + keyword, "https://s.example/?q={query}", false});
        std::vector<WebSearch> file;
        nlohmann::json document = {
            {"format", "tarvello-settings"}, {"version", 1}, {"webSearches", nlohmann::json::array()}};
        for (std::size_t i = 0; i < c.file.size(); ++i) {
            // The name is built the same way as for the listed searches, so an element with the
            // same keyword and address equals its entry completely.
            file.push_back({c.file[i], "Listed " + c.file[i],
                            i % 4 == 3 ? "https://other.example/?q={query}" : "https://s.example/?q={query}",
                            false});
            document["webSearches"].push_back(
                {{"keyword", file.back().keyword}, {"name", file.back().name}, {"url", file.back().url}});
        }
        SeededRandomSource random(7);
        // Broken UTF-8 does not survive the JSON text; those keywords are compared directly.
        const std::string bytes = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
        const nlohmann::json back = nlohmann::json::parse(bytes);
        // The list is filled anew from the parsed document, because a keyword with broken bytes
        // has changed on the way. Both sides must start from the same strings.
        file.clear();
        for (const nlohmann::json& w : back["webSearches"])
            file.push_back({w["keyword"], w["name"], w["url"], false});
        const Result hashed = read(bytes, current, Mode::merge, paths, random);
        const auto [searches, skipped] = scannedWebSearches(file, current.webSearches.toVector());
        EXPECT_EQ(hashed.settings.webSearches, searches) << c.name;
        EXPECT_EQ(hashed.skipped, skipped) << c.name;
    }
}

// The index may replace the scan only if its keys agree with equalIgnoringCase in both directions:
// a key shared by unequal keywords would refuse an element wrongly, and differing keys for equal
// keywords would let a duplicate in.
TEST(SettingsFileMerge, KeywordKeysAreEqualExactlyWhenTheKeywordsAreEqualIgnoringCase) {
    // Gathers the keywords of all cases, so that each is also compared with those of other cases
    // and with itself.
    std::vector<std::string> words;
    for (const Case& c : cases()) {
        words.insert(words.end(), c.listed.begin(), c.listed.end());
        words.insert(words.end(), c.file.begin(), c.file.end());
    }
    for (const std::string& a : words)
        for (const std::string& b : words)
            EXPECT_EQ(KeywordIndex::key(a) == KeywordIndex::key(b), text::equalIgnoringCase(a, b))
                << "\"" << a << "\" and \"" << b << "\"";
}

} // namespace
} // namespace tarvello::testing
