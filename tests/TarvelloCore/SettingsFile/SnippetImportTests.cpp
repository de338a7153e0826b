/*
 * Runs the Alfred, Raycast and settings-file readers over input built in the test and checks what
 * comes back. Each reader takes the current settings and a random source and returns a result: the
 * merged settings, a list of skipped entries with reasons, and a summary of what was applied. One
 * bad entry only adds a skipped line, while input refused as a whole throws a ReadError whose kind
 * is checked. Messages are compared as text, so the tests depend on the language chosen before
 * they run.
 */
#include "SettingsFile/AlfredSnippets.h"
#include "SettingsFile/RaycastSnippets.h"
#include "SettingsFile/SettingsPathTest.h"

#include "Localization/Localization.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "Support/JsonBounds.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Index/TempFolder.h"
#include "TarvelloCore/Indexing/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvello::testing {
namespace {

// Joins the JSON as plain text without escaping, so the arguments must already be valid inside a
// JSON string. The extra text lands after the closing quote of the name and has to start with a
// comma: alfred("one", "1") ends in "name":"N one"}}, and an extra of ,"uid":"x" goes in before
// the two braces.
std::string alfred(const std::string& keyword, const std::string& text, const std::string& extra = "") {
    return R"({"alfredsnippet":{"snippet":")" + text + R"(","keyword":")" + keyword + R"(","name":"N )" + keyword +
           "\"" + extra + "}}";
}

std::vector<std::string> keywords(const TarvelloSettings& s) {
    std::vector<std::string> out;
    for (const Snippet& snippet : s.snippets)
        out.push_back(snippet.keyword);
    return out;
}

// Keeps the order in which the reader listed the entries; a test that does not fix that order
// sorts the copy first.
std::vector<std::string> lines(const SettingsFile::Result& r) {
    std::vector<std::string> out;
    for (const auto& s : r.skipped)
        out.push_back(s.message());
    return out;
}

class SnippetImportTest : public ::testing::Test {
  protected:
    // Runs before each test, so the English texts below match whatever language an earlier test
    // left set.
    void SetUp() override { l10n::setLanguage("en"); }
    // The counter gives each archive its own name, s1, s2 and so on. A test may build several
    // before reading the first, as the table of refusals does, and one shared name would leave
    // just the last archive on disk.
    std::string archive(const std::vector<ZipItem>& items) {
        const std::string path = folder.file("s" + std::to_string(++made) + ".alfredsnippets");
        fileio::writeAtomically(path, makeZip(items));
        return path;
    }
    TempFolder folder;
    int made = 0;
    // The fixed seed makes the random source repeat the same sequence on every run.
    SeededRandomSource random{3};
    TarvelloSettings settings;
};

TEST_F(SnippetImportTest, AlfredArchivesInFileManagerOrderWithBadEntriesListedByName) {
    const std::string path = archive({
        {"snippets/s10.json", alfred("ten", "10")},
        {"snippets/s9.json", alfred("nine", "9", R"(,"uid":"not-a-uuid")")},
        {"snippets/S1.JSON", alfred("one", "1", R"(,"uid":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")")},
        {"snippets/bad.json", R"({"alfredsnippet":{"snippet":5,"keyword":"x"}})"},
        {"__MACOSX/snippets/s2.json", alfred("mac", "m")},
        {"__macosx/low.json", alfred("low", "l")},
        {"snippets/._s3.json", alfred("fork", "f")},
        {"info.plist", "<plist/>"},
    });
    // Equal to s9.json in keyword, name and text. That entry is then neither added nor listed as
    // skipped, which is why the summary counts three snippets and not four.
    settings.snippets = {{*Uuid::parse("11111111-2222-3333-4444-555555555555"), "nine", "N nine", "9"}};
    const SettingsFile::Result r = AlfredSnippets::read(path, settings, random);
    // The existing snippet stays first and the new ones follow in archive name order, with numbers
    // compared by value: S1 comes before s10, and s9 would fall between them. The .JSON ending
    // counts in capitals too, but the __MACOSX folder matches only in capitals, so "low" is
    // imported while "mac" is not.
    EXPECT_EQ(keywords(r.settings), (std::vector<std::string>{"nine", "low", "one", "ten"}));
    // Index 2 is "one", whose valid uid becomes the id of the snippet.
    EXPECT_EQ(r.settings.snippets[2].id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // Only bad.json is listed, as its snippet is a number. The resource forks and the property
    // list are passed over without a line.
    EXPECT_EQ(lines(r), std::vector<std::string>{"snippets/bad.json: could not be read"});
    EXPECT_EQ(r.applied, std::vector<std::string>{"3 snippets added"});

    // The same archive again adds nothing.
    const SettingsFile::Result again = AlfredSnippets::read(path, r.settings, random);
    // "low" and "ten" carry no uid, so finding them again cannot rest on ids from the archive.
    EXPECT_EQ(again.settings, r.settings);
    EXPECT_TRUE(again.applied.empty());
}

// An entry left out says why where that is known, and its name cannot add lines to the summary.
TEST_F(SnippetImportTest, AlfredEntriesThatCannotBeReadSayWhyAndNamesAreShownEscaped) {
    // Bit 0 of the flags marks a zip entry as encrypted. The snippet inside is well formed, so the
    // flag alone has to cause the refusal.
    ZipItem encrypted{"enc.json", alfred("enc", "e")};
    encrypted.flags = 1;
    ZipItem otherMethod{"bz.json", alfred("bz", "b")};
    // Method 12 is bzip2 in the zip format.
    otherMethod.method = 12;
    // The text of big.json alone fills maxEntryBytes, so the JSON around it takes the entry over
    // the limit. The name starting with fake.json ends in .json after its line breaks, so it is
    // read like any other entry.
    const std::string path = archive({
        encrypted,
        otherMethod,
        {"big.json", alfred("big", std::string(AlfredSnippets::maxEntryBytes, 'x'))},
        {"dup.json", alfred("first", "1")},
        {"dup.json", alfred("second", "2")},
        {"fake.json\nSettings imported\n\u2022 x.json", alfred("fake", "f")},
        {"evil\nInjected: \x1b[2Jnothing.json", "{}"},
    });
    const SettingsFile::Result r = AlfredSnippets::read(path, settings, random);
    // The first dup.json wins and the second is listed, so "first" is kept and "second" is not.
    EXPECT_EQ(keywords(r.settings), (std::vector<std::string>{"first", "fake"}));
    std::vector<std::string> got = lines(r);
    // Sorted because this test checks which lines appear, not the order in which the reader
    // reports them.
    std::sort(got.begin(), got.end());
    // The doubled backslashes stand for visible characters: a line break in a name is shown as a
    // backslash and an n, and the escape character as \x1B, so each entry stays on one line.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "big.json: could not be read (it is too large)",
                       "bz.json: could not be read (its compression method is not supported)",
                       "dup.json: could not be read (another entry of the archive has the same name)",
                       "enc.json: could not be read (it is encrypted)",
                       "evil\\nInjected: \\x1B[2Jnothing.json: could not be read",
                   }));
}

TEST_F(SnippetImportTest, AlfredRefusals) {
    const std::string notZip = folder.file("plain.alfredsnippets");
    fileio::writeAtomically(notZip, "just text");
    // The name is only printed on failure, to tell which row of the table went wrong.
    struct Case {
        const char* name;
        std::string path;
        AlfredSnippets::ReadError::Kind kind;
    };
    std::vector<ZipItem> tooMany;
    // Counts from 0 to 20,000, which makes 20,001 entries, one more than the reader takes.
    for (int i = 0; i < 20'001; ++i)
        tooMany.push_back({"e" + std::to_string(i) + ".json", "{}", false});
    // Both archives are written while this table is being filled, before the first read. In the
    // third row each entry is of a sort the reader passes over, so the file as a whole counts as
    // holding no snippets instead of giving an empty result.
    const Case cases[] = {
        {"not an archive", notZip, AlfredSnippets::ReadError::Kind::notArchive},
        {"missing file", folder.file("nothing.alfredsnippets"), AlfredSnippets::ReadError::Kind::cannotRead},
        {"only resource forks and a property list",
         archive({{"__MACOSX/x.json", "{}"}, {"a/._y.json", "{}"}, {"info.plist", "<plist/>"}}),
         AlfredSnippets::ReadError::Kind::noSnippets},
        {"more than 20,000 entries", archive(tooMany), AlfredSnippets::ReadError::Kind::tooManyEntries},
    };
    for (const Case& c : cases) {
        try {
            AlfredSnippets::read(c.path, settings, random);
            // Reached only if read returns normally; without this line an accepted file would pass
            // unnoticed.
            ADD_FAILURE() << c.name;
        } catch (const AlfredSnippets::ReadError& e) {
            EXPECT_EQ(e.kind, c.kind) << c.name;
        }
    }
    // A message needs nothing but the kind, so an error built by hand is enough to check its
    // wording.
    EXPECT_EQ(AlfredSnippets::ReadError(AlfredSnippets::ReadError::Kind::notArchive).message(),
              "This is not an Alfred snippets file: it could not be opened as a zip archive.");
    EXPECT_EQ(AlfredSnippets::ReadError(AlfredSnippets::ReadError::Kind::tooManyEntries).message(),
              "This Alfred snippets file has too many entries: Tarvello reads at most 20,000.");
    EXPECT_EQ(AlfredSnippets::ReadError(AlfredSnippets::ReadError::Kind::noSnippets).message(),
              "This file holds no Alfred snippets.");
}

TEST_F(SnippetImportTest, AlfredArchivesInflateAtMostTheirTotal) {
    // Sixty entries of nearly a megabyte of zeros each: a tiny archive that would inflate to
    // 60 MB. Reading stops at the total; the rest are listed as unreadable.
    const std::string padding(990'000, ' ');
    std::vector<ZipItem> items;
    // Each entry gets its own keyword, k0 to k59, so none is left out as a duplicate and the total
    // size is the only thing that stops the import.
    for (int i = 0; i < 60; ++i)
        items.push_back({"b" + std::to_string(i) + ".json", alfred("k" + std::to_string(i), "t" + padding)});
    const SettingsFile::Result r = AlfredSnippets::read(archive(items), settings, random);
    // At a little over 990,000 bytes an entry, 50 entries come to about 49.5 million bytes. One
    // entry either way is allowed, so the test does not fix exactly where the reader stops.
    EXPECT_GE(r.settings.snippets.size(), 49u);
    EXPECT_LE(r.settings.snippets.size(), 51u);
    // Every entry is either added or listed, so reaching the total must not drop the rest
    // silently.
    EXPECT_EQ(r.settings.snippets.size() + r.skipped.size(), 60u);
}

TEST_F(SnippetImportTest, AlfredEntriesNestedDeeperThanTheSettingsStoreTakesAreUnreadable) {
    // Builds an extra member holding empty lists inside one another: three levels give
    // ,"pad":[[[]]].
    const auto nested = [](std::size_t levels) {
        return R"(,"pad":)" + std::string(levels, '[') + std::string(levels, ']');
    };
    // The document and its snippet object take two levels.
    const SettingsFile::Result r =
        AlfredSnippets::read(archive({{"a.json", alfred("a", "t", nested(DefaultsStore::maxNesting - 2))},
                                      {"b.json", alfred("b", "t", nested(DefaultsStore::maxNesting - 1))}}),
                             settings, random);
    // With the two outer objects, a.json is exactly maxNesting levels deep and b.json one deeper.
    // The first being kept also shows that an unknown member does no harm.
    EXPECT_EQ(keywords(r.settings), std::vector<std::string>{"a"});
    EXPECT_EQ(lines(r), std::vector<std::string>{"b.json: could not be read"});
}

TEST_F(SnippetImportTest, RaycastLists) {
    // The first item of the list below equals this snippet and is dropped without a line. The
    // second has the same keyword in capitals but another text, so it is a conflict: the existing
    // snippet stays and the line names it.
    settings.snippets = {{*Uuid::parse("11111111-2222-3333-4444-555555555555"), "sig", "Signature", "Best"}};
    const std::string bytes = R"([
        {"text":"Best","keyword":"sig","name":"Signature"},
        {"text":"Other","keyword":"SIG"},
        "a string",
        {"keyword":"notext"},
        {"text":"no keyword"},
        {"text":"hello","keyword":"hi","name":"Greeting","extra":1}
    ])";
    const SettingsFile::Result r = RaycastSnippets::read(bytes, settings, random);
    EXPECT_EQ(keywords(r.settings), (std::vector<std::string>{"sig", "hi"}));
    // Items that cannot be read are named by position, counted from 1. An item without text is
    // unreadable, but one without a keyword is read with an empty one and fails the later rule,
    // hence the gap after "Snippet".
    EXPECT_EQ(lines(r), (std::vector<std::string>{
                            "Snippet SIG: the keyword is already used by snippet Signature, which was kept",
                            "Snippet 3: could not be read", "Snippet 4: could not be read",
                            "Snippet : a snippet needs a keyword and text"}));
    EXPECT_EQ(r.applied, std::vector<std::string>{"1 snippet added"});
}

// A keyword no one can type (a line break, a NUL or another control character in it) is refused
// as the settings window refuses it, in the user's language, and listed escaped: it adds no lines
// of its own to the summary. Spaces and tabs around a keyword are still trimmed.
TEST_F(SnippetImportTest, KeywordsHoldingALineBreakOrANulAreRefused) {
    // In a raw string the backslashes reach the JSON parser, which turns them into the control
    // characters. The tab inside "tab\there" is refused, while the one at the end of " fine\t" is
    // trimmed away first.
    const std::string bytes = R"([{"text":"t","keyword":"two\nlines"},{"text":"t","keyword":"nul\u0000"},
        {"text":"t","keyword":"tab\there"},{"text":"t","keyword":" fine\t"}])";
    const SettingsFile::Result r = RaycastSnippets::read(bytes, settings, random);
    EXPECT_EQ(keywords(r.settings), std::vector<std::string>{"fine"});
    const std::string rule = ": the keyword holds a line break or another control character";
    EXPECT_EQ(lines(r), (std::vector<std::string>{"Snippet two\\nlines" + rule, "Snippet nul\\x00" + rule,
                                                  "Snippet tab\\there" + rule}));
    l10n::setLanguage("de");
    EXPECT_EQ(SettingsFile::keywordControlRule(),
              "das Stichwort enthält einen Zeilenumbruch oder ein anderes Steuerzeichen");
    // The count of an import summary is in the user's language too.
    EXPECT_EQ(RaycastSnippets::read(bytes, settings, random).applied,
              std::vector<std::string>{"1 Schnipsel hinzugefügt"});
    // The language is not part of the fixture and outlives it, so it is set back for tests that do
    // not choose one themselves.
    l10n::setLanguage("en");
}

// The line and paragraph separators (U+2028, U+2029) break a keyword's line as a line break does:
// every import refuses a snippet keyword holding one, and lists it escaped, as the window refuses
// it; so does the settings file a web-search keyword. A keyword with other characters beyond
// ASCII is kept.
TEST_F(SnippetImportTest, KeywordsHoldingALineOrParagraphSeparatorAreRefusedByEveryImport) {
    // These are ordinary literals, so the JSON gets the characters themselves and not escapes.
    // U+2027 comes right before U+2028 and differs only in its last UTF-8 byte, so a check that is
    // too wide would refuse the keyword that must be kept.
    const std::string line = "line\u2028sep", paragraph = "para\u2029sep", kept = "caf\u00e9\u2027";
    const std::string rule = ": the keyword holds a line break or another control character";
    const std::vector<std::string> refused = {"Snippet line\\u{2028}sep" + rule,
                                              "Snippet para\\u{2029}sep" + rule};
    {
        SCOPED_TRACE("Raycast");
        const std::string bytes = R"([{"text":"t","keyword":")" + line + R"("},{"text":"t","keyword":")" +
                                  paragraph + R"("},{"text":"t","keyword":")" + kept + R"("}])";
        const SettingsFile::Result r = RaycastSnippets::read(bytes, settings, random);
        EXPECT_EQ(keywords(r.settings), std::vector<std::string>{kept});
        EXPECT_EQ(lines(r), refused);
    }
    {
        SCOPED_TRACE("Alfred");
        const std::string path = archive({{"a.json", alfred(line, "t")},
                                          {"b.json", alfred(paragraph, "t")},
                                          {"c.json", alfred(kept, "t")}});
        const SettingsFile::Result r = AlfredSnippets::read(path, settings, random);
        EXPECT_EQ(keywords(r.settings), std::vector<std::string>{kept});
        EXPECT_EQ(lines(r).size(), 2u);
        // Only the rule is looked for here; how an Alfred line names its entry is left open.
        for (const std::string& l : lines(r))
            EXPECT_NE(l.find(rule), std::string::npos) << l;
    }
    {
        SCOPED_TRACE("a settings file");
        const std::string bytes = R"({"format":"tarvello-settings","version":1,"snippets":[
            {"keyword":")" + line +
                                  R"(","text":"t"},{"keyword":")" + paragraph + R"(","text":"t"},
            {"keyword":")" + kept +
                                  R"(","text":"t"}],
            "webSearches":[{"keyword":"w)" +
                                  "\u2028" + R"(x","name":"W","url":"https://w.example/?q={query}"},
                           {"keyword":"w)" +
                                  "\u2029" + R"(y","name":"W","url":"https://w.example/?q={query}"},
                           {"keyword":"ok","name":"Ok","url":"https://ok.example/?q={query}"}]})";
        // Both modes have to apply the rule: replacing the settings must not let in a keyword that
        // merging refuses.
        for (const SettingsFile::Mode mode : {SettingsFile::Mode::merge, SettingsFile::Mode::replace}) {
            const SettingsFile::Result r =
                SettingsFile::read(bytes, settings, mode, SettingsPathTest::system(), random);
            const std::vector<std::string> got = keywords(r.settings);
            EXPECT_NE(std::find(got.begin(), got.end(), kept), got.end());
            EXPECT_EQ(std::find(got.begin(), got.end(), line), got.end());
            EXPECT_EQ(std::find(got.begin(), got.end(), paragraph), got.end());
            for (const WebSearch& search : r.settings.webSearches)
                EXPECT_FALSE(SettingsFile::keywordBreaksLine(search.keyword)) << search.keyword;
            // Finding "ok" shows that the bad web searches were left out one by one and did not
            // cost the whole list.
            EXPECT_TRUE(std::any_of(r.settings.webSearches.begin(), r.settings.webSearches.end(),
                                    [](const WebSearch& w) { return w.keyword == "ok"; }));
            const std::vector<std::string> skipped = lines(r);
            for (const std::string& l : refused)
                EXPECT_NE(std::find(skipped.begin(), skipped.end(), l), skipped.end()) << l;
            // Exactly one line for each refused web search. Only its beginning is compared, so the
            // wording of the reason is free.
            EXPECT_EQ(std::count_if(skipped.begin(), skipped.end(),
                                    [](const std::string& l) {
                                        return l.starts_with("Web search w\\u{2028}x") ||
                                               l.starts_with("Web search w\\u{2029}y");
                                    }),
                      2);
        }
    }
}

TEST_F(SnippetImportTest, RaycastRefusals) {
    using Kind = RaycastSnippets::ReadError::Kind;
    // Anything but a list is the wrong kind of file, while an empty list has the right form and
    // just holds nothing. In the nested case the list and its object add two levels to maxNesting
    // - 1, one more than allowed.
    for (const auto& [bytes, kind] : std::vector<std::pair<std::string, Kind>>{
             {R"({"text":"x"})", Kind::notSnippetList},
             {R"("just a string")", Kind::notSnippetList},
             {"not json", Kind::notSnippetList},
             {"[]", Kind::noSnippets},
             // Nested deeper than the settings store takes: refused before it is parsed.
             {R"([{"text":"t","keyword":"k","x":)" + std::string(DefaultsStore::maxNesting - 1, '[') +
                  std::string(DefaultsStore::maxNesting - 1, ']') + "}]",
              Kind::notSnippetList}}) {
        try {
            RaycastSnippets::read(bytes, settings, random);
            ADD_FAILURE() << bytes;
        } catch (const RaycastSnippets::ReadError& e) {
            EXPECT_EQ(e.kind, kind) << bytes;
        }
    }
    // More values than any settings file holds: refused before a document is built.
    std::string values = "[0";
    // Starting at 1 accounts for the zero already written, so the list holds exactly maxElements
    // numbers, and the list itself is one value more.
    for (std::size_t i = 1; i < jsonbounds::maxElements; ++i)
        values += ",0";
    values += "]";
    try {
        RaycastSnippets::read(values, settings, random);
        ADD_FAILURE() << "a list of a million values accepted";
    } catch (const RaycastSnippets::ReadError& e) {
        EXPECT_EQ(e.kind, Kind::tooManyValues);
    }
    EXPECT_EQ(RaycastSnippets::ReadError(Kind::tooManyValues).message(),
              "This Raycast snippets file holds too many values: Tarvello reads at most 1,000,000.");

    const std::string big = folder.file("big.json");
    // Valid JSON for an empty list, padded to 20,000,003 bytes. Were the size not checked first,
    // the kind would be noSnippets instead of tooLarge.
    fileio::writeAtomically(big, "[" + std::string(20'000'001, ' ') + "]");
    for (const auto& [path, kind] :
         {std::pair{big, Kind::tooLarge}, std::pair{folder.file("missing.json"), Kind::cannotRead}}) {
        try {
            RaycastSnippets::readFile(path, settings, random);
            ADD_FAILURE() << path;
        } catch (const RaycastSnippets::ReadError& e) {
            EXPECT_EQ(e.kind, kind) << path;
        }
    }
    const std::string good = folder.file("good.json");
    fileio::writeAtomically(good, R"([{"text":"t","keyword":"k"}])");
    // The fixture's settings hold no snippets at this point, so the one counted comes from the
    // file.
    EXPECT_EQ(RaycastSnippets::readFile(good, settings, random).settings.snippets.size(), 1u);
    EXPECT_EQ(RaycastSnippets::ReadError(Kind::notSnippetList).message(),
              "This is not a Raycast snippets file: it is not a JSON list of snippets.");
    EXPECT_EQ(RaycastSnippets::ReadError(Kind::noSnippets).message(), "This file holds no Raycast snippets.");
}

} // namespace
} // namespace tarvello::testing
