/*
 * The edits behind the settings window are tested on plain TarvelloSettings values, without a
 * window or a store. An edit changes the record it is given and reports back: the switches and
 * addScriptPath return whether there is something to store, while the add functions return the
 * problem, or nothing on success. A refused entry leaves the record as it was. The last test joins
 * the edits with SettingsFile and checks that a record filled through them survives an export and
 * a replacing import.
 */
#include "Windows/SettingsEdits.h"

#include "Platform/PathTest.h"
#include "SettingsFile/SettingsFile.h"
#include "Shell/SettingsFileCommands.h"
#include "Support/Date.h"
#include "Support/DefaultsStore.h"
#include "Support/RandomSource.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using List = std::vector<std::string>;

// Reduces the searches to their keywords in list order, which keeps the comparison after a
// deletion short.
std::vector<std::string> keywords(const TarvelloSettings& settings) {
    List out;
    for (const WebSearch& search : settings.webSearches)
        out.push_back(search.keyword);
    return out;
}

// The stored list names the disabled actions, so switching on removes and switching off appends.
// The results differ as well: on reports a change in each case here, off just when the id was not
// listed yet.
TEST(SettingsEditsActions, SwitchingOnRemovesEveryEntryAndOffAddsOnlyOnce) {
    TarvelloSettings s;
    s.disabledActions = {"sleep", "lock", "sleep"};
    EXPECT_FALSE(SettingsEdits::actionEnabled(s, "sleep")) << "listed twice, still one switch that is off";
    EXPECT_TRUE(SettingsEdits::actionEnabled(s, "logout"));

    // Both "sleep" entries go in one call. If one stayed, the switch would still read as off.
    EXPECT_TRUE(SettingsEdits::setActionEnabled(s, "sleep", true));
    EXPECT_EQ(s.disabledActions, List{"lock"});
    EXPECT_TRUE(SettingsEdits::setActionEnabled(s, "sleep", true))
        << "turning on stores even with nothing to remove";
    EXPECT_EQ(s.disabledActions, List{"lock"});

    EXPECT_TRUE(SettingsEdits::setActionEnabled(s, "quit", false));
    EXPECT_EQ(s.disabledActions, (List{"lock", "quit"}));
    EXPECT_FALSE(SettingsEdits::setActionEnabled(s, "quit", false)) << "already off: nothing to store";
    EXPECT_EQ(s.disabledActions, (List{"lock", "quit"}));
}

TEST(SettingsEditsScripts, APathIsAddedOnceAsGiven) {
    TarvelloSettings s;
    s.scriptPaths = {"/home/ann/bin/backup.sh"};
    // The result is false for a path already listed, so the caller can skip the save.
    EXPECT_FALSE(SettingsEdits::addScriptPath(s, "/home/ann/bin/backup.sh"));
    EXPECT_TRUE(SettingsEdits::addScriptPath(s, "/home/ann/scripts"));
    EXPECT_TRUE(SettingsEdits::addScriptPath(s, "/home/ann/Scripts")) << "paths compare exactly";
    EXPECT_EQ(s.scriptPaths, (List{"/home/ann/bin/backup.sh", "/home/ann/scripts", "/home/ann/Scripts"}));
}

TEST(SettingsEditsWebSearches, FallbackSwitchAndDeleteCompareKeywordsExactly) {
    TarvelloSettings s;
    s.webSearches = {{"wiki", "Wikipedia", "https://w.example/?q={query}", false},
                     {"Wiki", "Wiki Two", "https://v.example/?q={query}", false}};
    s.fallbackKeywords = {"wiki", "g", "wiki"};
    EXPECT_TRUE(SettingsEdits::fallbackOn(s, "wiki"));
    EXPECT_FALSE(SettingsEdits::fallbackOn(s, "Wiki"));

    EXPECT_FALSE(SettingsEdits::setFallback(s, "g", true)) << "already on: nothing to store";
    // "Wiki" counts as absent although "wiki" is on, and is appended after the existing entries.
    EXPECT_TRUE(SettingsEdits::setFallback(s, "Wiki", true));
    EXPECT_EQ(s.fallbackKeywords, (List{"wiki", "g", "wiki", "Wiki"}));
    EXPECT_TRUE(SettingsEdits::setFallback(s, "wiki", false));
    EXPECT_EQ(s.fallbackKeywords, (List{"g", "Wiki"})) << "both entries go";
    EXPECT_TRUE(SettingsEdits::setFallback(s, "absent", false)) << "turning off always stores";

    // Leaves "wiki" alone, since the deletion compares letter case too.
    SettingsEdits::removeWebSearch(s, "Wiki");
    EXPECT_EQ(keywords(s), List{"wiki"});
}

TEST(SettingsEditsWebSearches, TheAddFormsChecksRunInOrder) {
    using Problem = SettingsEdits::SearchProblem;
    struct Case {
        const char* what;
        // The keyword and the address are passed as typed; the name is the same for all cases
        // because it cannot cause a refusal here.
        std::string keyword;
        std::string url;
        std::optional<Problem> problem;
    };
    // Passes the address checks, so a case that uses it can fail on its keyword alone.
    const std::string good = "https://example.org/find?q={query}";
    const Case cases[] = {
        {"empty keyword", "", good, Problem::noKeyword},
        {"only spaces", "   ", good, Problem::noKeyword},
        {"every field empty: the keyword first", "", "", Problem::noKeyword},
        {"space inside", "my site", good, Problem::keyword},
        {"bad keyword and bad address: keyword first", "a b", "http://x/{query}", Problem::keyword},
        {"a line break inside", "my\nsite", good, Problem::keyword},
        {"a line separator inside", "my\u2028site", good, Problem::keyword},
        {"a paragraph separator inside", "my\u2029site", good, Problem::keyword},
        {"taken in another letter case", "G", good, Problem::keywordTaken},
        {"taken, typed with spaces around", "  g\t", good, Problem::keywordTaken},
        {"empty address", "site", "", Problem::noAddress},
        {"plain HTTP", "site", "http://example.org/?q={query}", Problem::address},
        {"no {query}", "site", "https://example.org/", Problem::address},
        {"scheme not at the start", "site", " https://example.org/?q={query}", Problem::address},
        {"upper-case scheme", "site", "HTTPS://example.org/?q={query}", Problem::address},
        {"{query} anywhere", "site", "https://{query}.example.org", std::nullopt},
    };
    for (const Case& c : cases) {
        TarvelloSettings s;
        // Each case starts from this single search, whose "g" is what the two taken keywords run
        // into.
        s.webSearches = {{"g", "Google", "https://www.google.com/search?q={query}", false}};
        const TarvelloSettings before = s;
        const auto problem = SettingsEdits::addWebSearch(s, c.keyword, "Site", c.url, false);
        EXPECT_EQ(problem, c.problem) << c.what;
        if (problem) {
            EXPECT_EQ(s, before) << c.what << ": a refused search changes nothing";
        }
    }
}

TEST(SettingsEditsWebSearches, AnAcceptedSearchIsAppendedTrimmedAndSwitchedOff) {
    TarvelloSettings s;
    // Emptied so that positions 0 and 1 are the searches added here, whatever the defaults hold.
    s.webSearches = {};
    s.fallbackKeywords = {};
    // The keyword loses its outer spaces and tab and becomes "docs", and the empty name takes the
    // trimmed form. A further parameter after {query} is allowed.
    ASSERT_EQ(SettingsEdits::addWebSearch(s, "  docs \t", "", "https://docs.example/?q={query}&x=1", true),
              std::nullopt);
    ASSERT_EQ(SettingsEdits::addWebSearch(s, "wp", " Wikipedia ", "https://wp.example/{query}", false),
              std::nullopt);
    ASSERT_EQ(s.webSearches.size(), 2u);
    EXPECT_EQ(s.webSearches[0], (WebSearch{"docs", "docs", "https://docs.example/?q={query}&x=1", true}))
        << "an empty name becomes the keyword; the address stays as typed";
    EXPECT_EQ(s.webSearches[1], (WebSearch{"wp", " Wikipedia ", "https://wp.example/{query}", false}))
        << "the name is kept as typed";
    EXPECT_TRUE(s.fallbackKeywords.empty()) << "a new search is not offered as a last row";
}

// Every path exists; none is a program.
class EveryPath : public PathTest {
  public:
    // Lets made-up alias targets such as "/srv/place 7" pass without touching the disk.
    bool exists(std::string_view) const override { return true; }
    bool isProgram(std::string_view) const override { return false; }
    bool isInApplicationFolder(std::string_view) const override { return false; }
};

// What the settings window takes comes back whole from an export and a Replace; what would not
// (a keyword taken in another letter case, spaces around a snippet keyword) the window refuses
// or stores as the import does.
// A keyword pasted with a line break, a NUL or another control character could never be typed in
// the panel: it is refused, with a warning, and nothing is added.
TEST(SettingsEditsSnippets, AKeywordHoldingALineBreakOrANulIsRefused) {
    // The length 4 is needed for the NUL: built from the literal alone, the string would end
    // before it and be the valid keyword "nul".
    for (const std::string keyword :
         {std::string("two\nlines"), std::string("nul\0", 4), std::string("tab\there"),
          std::string("line\u2028sep"), std::string("para\u2029sep")}) {
        TarvelloSettings settings;
        const TarvelloSettings before = settings;
        EXPECT_EQ(SettingsEdits::addSnippet(settings, keyword, "", "text", Uuid{}),
                  SettingsEdits::SnippetProblem{SettingsEdits::SnippetKeywordControl{}});
        EXPECT_EQ(settings, before);
    }
    // A fresh record for the accepted keyword. Its tab stands at the end and is trimmed, while the
    // tab inside "tab\there" above is refused.
    TarvelloSettings settings;
    EXPECT_EQ(SettingsEdits::addSnippet(settings, " sig\t", "", "text", Uuid{}), std::nullopt);
    EXPECT_EQ(settings.snippets.back().keyword, "sig") << "spaces and tabs around it are trimmed";
}

TEST(SettingsEditsRoundTrip, WhatTheWindowTakesComesBackWholeFromAnExportAndAReplace) {
    const EveryPath paths;
    // The fixed seed gives the same ids on each run, so a failure can be repeated.
    SeededRandomSource random(7);
    TarvelloSettings s;
    // Each entry draws the next id from the same source.
    auto id = [&] { return Uuid::random(random); };

    // False means no problem, so the snippet was taken. Its text of 1,500,000 bytes checks that a
    // long text is neither refused nor cut.
    EXPECT_FALSE(SettingsEdits::addSnippet(s, "big", "", std::string(1'500'000, 'b'), id()));
    // Snippet keywords ignore letter case, and the problem names the keyword already stored,
    // "big", not the one typed.
    EXPECT_EQ(SettingsEdits::addSnippet(s, "BIG", "Other", "x", id()),
              SettingsEdits::SnippetProblem(SettingsEdits::SnippetKeywordTaken{"big"}));
    EXPECT_EQ(SettingsEdits::addSnippet(s, "\u00C9T\u00C9", "", "x", id()), std::nullopt);
    // The first letter is an e followed by a combining accent, the last a single accented
    // character. The comparison treats both forms and both letter cases alike, so this is the same
    // keyword as the upper-case one above.
    EXPECT_EQ(SettingsEdits::addSnippet(s, "e\u0301t\u00E9", "", "y", id()),
              SettingsEdits::SnippetProblem(SettingsEdits::SnippetKeywordTaken{"\u00C9T\u00C9"}))
        << "compared as the import compares keywords";
    // The keyword is trimmed, but the line breaks in the text belong to the snippet and have to
    // come back from the file.
    EXPECT_EQ(SettingsEdits::addSnippet(s, " \tspaced\t ", "", "Two\nlines\n", id()), std::nullopt);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(SettingsEdits::addSnippet(s, "k" + std::to_string(i), "Name " + std::to_string(i),
                                            "text " + std::to_string(i), id()),
                  std::nullopt);

    EXPECT_EQ(SettingsEdits::addAlias(s, "gh", "https://github.com", paths, id()), std::nullopt);
    EXPECT_TRUE(SettingsEdits::addAlias(s, "GH", "https://example.org", paths, id()));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(SettingsEdits::addAlias(s, "a" + std::to_string(i), "/srv/place " + std::to_string(i),
                                          paths, id()),
                  std::nullopt);

    EXPECT_EQ(SettingsEdits::addWebSearch(s, " sp\t", "Startpage", "https://sp.example/?q={query}", true),
              std::nullopt);
    EXPECT_EQ(SettingsEdits::addWebSearch(s, "SP", "Other", "https://o.example/?q={query}", false),
              SettingsEdits::SearchProblem::keywordTaken);
    // The third field gives each search its own address, and i % 2 switches the ask flag on for
    // every second one, so both values pass through the file.
    for (int i = 0; i < 500; ++i) {
        const std::string keyword = "w" + std::to_string(i);
        ASSERT_EQ(
            SettingsEdits::addWebSearch(s, keyword, "", "https://w.example/" + keyword + "?q={query}", i % 2),
            std::nullopt);
        // Puts all 500 keywords into the last rows, so their order is part of the comparison
        // below.
        SettingsEdits::setFallback(s, keyword, true);
    }

    std::vector<std::string> chosen;
    for (int i = 0; i < 1000; ++i)
        chosen.push_back("/srv/folder " + std::to_string(i));
    // The same 1000 paths go into three separate lists; an entry in one must not count as a
    // duplicate in another.
    SettingsEdits::addPaths(s.roots, chosen);
    SettingsEdits::addPaths(s.excludedPaths, chosen);
    SettingsEdits::addPaths(s.hiddenResults, chosen);
    s.clipboard.enabled = true;
    s.clipboard.memoryOnly = true;
    // The three limits are set to their highest permitted values, which an import has to take as
    // they are.
    s.clipboard.maxItems = ClipPolicy::maxItemsLimit;
    s.clipboard.maxAgeDays = ClipPolicy::maxAgeDaysLimit;
    s.clipboard.maxBytesPerItem = ClipPolicy::maxBytesPerItemLimit;
    for (int i = 0; i < 200; ++i)
        s.clipboard.ignoredBundles.insert("org.example.app" + std::to_string(i));
    s.resultLimit = TarvelloSettings::maxResultLimit;
    s.hotKey = {49, TarvelloSettings::HotKey::control};

    // The version and the date are fixed, so the export does not depend on the clock.
    const std::string bytes = SettingsFile::exportSettings(s, "1.0", Date(1'700'000'000));
    // Checked before reading, because a larger file would be over the limit for imports.
    ASSERT_LE(bytes.size(), SettingsFileCommands::maxImportBytes);
    TarvelloSettings elsewhere;
    elsewhere.clipboard.enabled = true; // history on there too: nothing to keep off
    // Read once into the same record, where the entries of the file already exist, and once into a
    // nearly fresh one. Replace has to give the same result from both.
    for (const TarvelloSettings& into : {s, elsewhere}) {
        const SettingsFile::Result back =
            SettingsFile::read(bytes, into, SettingsFile::Mode::replace, paths, random);
        EXPECT_EQ(back.settings, s);
        // The message is built just when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(back.skipped.empty()) << back.skipped.front().message();
        EXPECT_FALSE(back.keptProtections);
    }
    // Every file an export of a record the settings store keeps can write is taken back.
    EXPECT_GE(SettingsFileCommands::maxImportBytes, DefaultsStore::maxFileBytes);
}

} // namespace
} // namespace tarvello
