/*
 * Exercises exportSettings and read(), which turn settings into a JSON file and back, in the
 * replace and merge modes. Most tests build a document with file(), pass it through import() and
 * check three things together: the resulting settings, the labels in applied and the reasons in
 * skipped. A document that is wrong as a whole makes read() throw a ReadError, whereas a single
 * bad element is set aside and the rest is taken. Paths are judged through a PathTest, so most
 * results do not depend on the disk of the machine.
 */
#include "SettingsFile/SettingsFile.h"
#include "SettingsFile/SettingsFileSummary.h"

#include "Actions/AliasEngine.h"
#include "Localization/Localization.h"
#include "Platform/PathTest.h"
#include "SettingsFile/SettingsPathTest.h"
#include "Support/Calendar.h"
#include "Support/DefaultsStore.h"
#include "Support/JsonBounds.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

namespace tarvello::testing {
namespace {

using namespace SettingsFile;
using Json = nlohmann::json;

// Paths exist when listed; programs and launchers as listed.
class FakePaths : public PathTest {
  public:
    // The transparent comparison lets count() look up a string_view without building a
    // std::string.
    std::set<std::string, std::less<>> existing, programs, appFolderFiles;
    // When set, exists() says yes to any path, and the list of existing paths no longer matters;
    // programs and application folders are still answered from their lists.
    bool everything = false;
    bool exists(std::string_view p) const override { return everything || existing.count(p) > 0; }
    bool isProgram(std::string_view p) const override { return programs.count(p) > 0; }
    bool isInApplicationFolder(std::string_view p) const override { return appFolderFiles.count(p) > 0; }
};

// The result of the parse is used unchecked, so the text must be a well-formed UUID.
Uuid uuid(const char* text) { return *Uuid::parse(text); }

class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n::setLanguage("en");
        all.everything = true;
    }

    // Writes the document out and reads it again, so each test goes through the parser too and not
    // just through the merging. The PathTest is the one for which every path exists; tests about
    // missing paths call read() themselves.
    Result import(const Json& file, Mode mode, const TarvelloSettings& current = TarvelloSettings()) {
        return read(file.dump(), current, mode, all, random);
    }
    // Adds the two keys without which read() refuses a file. They are set last, so a format or
    // version given in sections would be overwritten.
    static Json file(Json sections = Json::object()) {
        sections["format"] = "tarvello-settings";
        sections["version"] = 1;
        return sections;
    }

    FakePaths all;
    // The fixture is made anew for each test, so the identifiers drawn in one do not depend on
    // which tests ran before.
    SeededRandomSource random{42};
    const Date now = *iso8601::parse("2025-03-04T10:15:30Z");
};

// Settings that differ from a fresh TarvelloSettings in each exported section, so that a section
// lost on the way out or in shows up as a difference. The clipboard shortcut is left as it was.
TarvelloSettings customised() {
    TarvelloSettings s;
    s.hotKey = {49, TarvelloSettings::HotKey::control};
    s.roots = {"~/Documents", "/srv/projects", "/Applications"};
    s.excludedPaths = {"~/Documents/old"};
    s.hiddenResults = {"/srv/projects/secret.txt"};
    s.indexContents = false;
    s.semanticSearch = true;
    s.questionSearch = true;
    s.showMenuBarIcon = false;
    s.resultLimit = 12;
    s.clipboard.maxItems = 50;
    s.clipboard.memoryOnly = true;
    s.clipboard.ignoredBundles.insert("org.example.vault");
    s.snippets = {{uuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), "sig", "Signature", "Best,\nAnn"}};
    s.aliases = {{uuid("11111111-2222-3333-4444-555555555555"), "wiki", "https://wiki.example.org/start"}};
    s.webSearches.push_back({"sp", "Startpage", "https://www.startpage.com/do/search?q={query}", false});
    s.fallbackKeywords = {"sp", "g"};
    return s;
}

TEST_F(SettingsFileTest, ExportWritesEverySectionSortedWithSlashesAndPathsAsStored) {
    const std::string bytes = exportSettings(customised(), "1.2.3", now);
    EXPECT_NE(bytes.find("\"~/Documents\""), std::string::npos) << "the tilde stays";
    EXPECT_NE(bytes.find("https://www.startpage.com/do/search?q={query}"), std::string::npos) << "no escaped slashes";
    // The line break and two spaces show the indentation, which the parsed document below no
    // longer has.
    EXPECT_NE(bytes.find("\n  \"aliases\""), std::string::npos) << "pretty-printed";
    const Json json = Json::parse(bytes);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    // The parsed object iterates its keys in sorted order whatever the file had, so this checks
    // which keys are there. The order in the file is checked on the bytes below.
    EXPECT_EQ(keys, (std::vector<std::string>{"aliases", "appVersion", "clipboard", "exportedAt", "fallbackKeywords",
                                              "folders", "format", "preferences", "snippets", "version",
                                              "webSearches"}));
    EXPECT_LT(bytes.find("\"aliases\""), bytes.find("\"webSearches\""));
    EXPECT_EQ(json["exportedAt"], "2025-03-04T10:15:30Z");
    EXPECT_EQ(json["preferences"].size(), 9u);
    EXPECT_EQ(json["snippets"][0]["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // The setup state belongs to one installation and is left out of the preferences.
    EXPECT_FALSE(json["preferences"].contains("setupVersion"));

    // Without a version the key is left out rather than written as null, while a section without
    // entries is still written, as an empty list.
    const Json bare = Json::parse(exportSettings(TarvelloSettings(), std::nullopt, now));
    EXPECT_FALSE(bare.contains("appVersion"));
    EXPECT_EQ(bare["aliases"], Json::array());
}

TEST_F(SettingsFileTest, ExportThenReplaceGivesTheSameSettings) {
    const TarvelloSettings original = customised();
    // Read into fresh settings, so whatever equals the original must have come from the file.
    const Result result = read(exportSettings(original, "1.0", now), TarvelloSettings(), Mode::replace, all, random);
    EXPECT_EQ(result.settings, original);
    EXPECT_TRUE(result.skipped.empty());
    // Nothing in these clipboard settings is weaker than what fresh settings hold, so no
    // protection had to be kept against the file.
    EXPECT_FALSE(result.keptProtections);
    // The labels come in a fixed order. The clipboard shortcut is missing because customised()
    // leaves it unchanged.
    EXPECT_EQ(result.applied,
              (std::vector<std::string>{"Tarvello shortcut", "Preferences", "Clipboard history settings",
                                        "Folders to search", "Left-out folders", "Hidden results", "Snippets",
                                        "Aliases", "Web searches", "Last-row searches"}));
}

// The stored application-folder names are portable, never folders of one computer: they count
// as existing also where no folder stands behind them, so the default roots survive a round
// trip on any system, one without Flatpak or Snap too.
TEST_F(SettingsFileTest, PortableApplicationFolderNamesAreNeverMissingOnThisComputer) {
    // The base knows only ~/Documents, so a yes for one of the application-folder names must come
    // from SettingsPathTest itself.
    auto base = std::make_shared<FakePaths>();
    base->existing = {"~/Documents"};
    const SettingsPathTest test(base);
    for (const char* name : {"/Applications", "/Applications/", "/System/Applications", "~/Applications"})
        EXPECT_TRUE(test.exists(name)) << name;
    EXPECT_TRUE(test.exists("~/Documents"));
    // Only the stored names themselves are exempt; anything below them is passed to the base,
    // which does not list this one.
    EXPECT_FALSE(test.exists("/Applications/Games")) << "a real folder below the name is checked";
    EXPECT_FALSE(test.exists(""));

    TarvelloSettings original;
    original.roots = {"~/Documents", "/Applications", "/System/Applications", "~/Applications"};
    // The whole trip with the same test: were one of the names taken as missing, the root would
    // vanish and a skipped line would appear.
    const Result result = read(exportSettings(original, std::nullopt, now), TarvelloSettings(), Mode::replace, test, random);
    EXPECT_EQ(result.settings.roots, original.roots);
    EXPECT_TRUE(result.skipped.empty()) << "no \"Left out\" line";

    // From here on pathExists() is asked about the real disk, so a folder that surely exists is
    // made first.
    TempFolder folder;
    EXPECT_TRUE(pathExists("~"));
    EXPECT_TRUE(pathExists("/Applications"));
    EXPECT_TRUE(pathExists(folder.path()));
    EXPECT_FALSE(pathExists(""));
    EXPECT_FALSE(pathExists(folder.path() + "/nothing-here"));
}

// Each case must make read() throw, and with the exact kind. A wrong value is named by its dotted
// path, such as preferences.hotKey. The path is empty when the document as a whole cannot be used,
// because it is not JSON or not an object.
TEST_F(SettingsFileTest, RefusedFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        ReadError::Kind expected;
    };
    const auto malformed = [](const char* key) { return ReadError::Kind(ReadError::Malformed{key}); };
    // Starts with one zero and adds maxElements - 1 more, so the list alone holds maxElements
    // values. The other values of the document come on top of that and take it past the limit.
    std::string manyZeros = "[0";
    for (std::size_t i = 1; i < jsonbounds::maxElements; ++i)
        manyZeros += ",0";
    manyZeros += "]";
    // The order of the checks shows in these cases: an empty object fails on its format, not on
    // its missing version. WrongFormat carries the text found, or nothing when the format was
    // missing or not text. The modifiers value 4294967296 is 2 to the power of 32, one more than
    // 32 bits can hold.
    const Case cases[] = {
        {"not JSON", "{ not json", malformed("")},
        {"an array", "[1, 2]", malformed("")},
        {"empty object", "{}", ReadError::WrongFormat{}},
        {"format of another case", R"({"format":"Tarvello-Settings","version":1})",
         ReadError::WrongFormat{"Tarvello-Settings"}},
        {"format not text", R"({"format":3,"version":1})", ReadError::WrongFormat{}},
        {"newer version", R"({"format":"tarvello-settings","version":2})", ReadError::NewerVersion{2}},
        {"version as text", R"({"format":"tarvello-settings","version":"1"})", malformed("version")},
        {"no version", R"({"format":"tarvello-settings"})", malformed("version")},
        {"preferences not an object", R"({"format":"tarvello-settings","version":1,"preferences":[]})",
         malformed("preferences")},
        {"a preference of the wrong type",
         R"({"format":"tarvello-settings","version":1,"preferences":{"indexContents":"yes"}})",
         malformed("preferences.indexContents")},
        {"hot key without modifiers",
         R"({"format":"tarvello-settings","version":1,"preferences":{"hotKey":{"keyCode":49}}})",
         malformed("preferences.hotKey")},
        {"hot key out of range",
         R"({"format":"tarvello-settings","version":1,"preferences":{"hotKey":{"keyCode":49,"modifiers":4294967296}}})",
         malformed("preferences.hotKey")},
        {"negative key code",
         R"({"format":"tarvello-settings","version":1,"preferences":{"hotKey":{"keyCode":-1,"modifiers":2048}}})",
         malformed("preferences.hotKey")},
        {"clipboard not an object", R"({"format":"tarvello-settings","version":1,"clipboard":true})",
         malformed("clipboard")},
        {"a clipboard limit as text",
         R"({"format":"tarvello-settings","version":1,"clipboard":{"maxItems":"5000"}})",
         malformed("clipboard.maxItems")},
        {"a clipboard switch as text",
         R"({"format":"tarvello-settings","version":1,"clipboard":{"memoryOnly":"no"}})",
         malformed("clipboard.memoryOnly")},
        {"a clipboard age that is not whole",
         R"({"format":"tarvello-settings","version":1,"clipboard":{"maxAgeDays":1.5}})",
         malformed("clipboard.maxAgeDays")},
        {"ignored apps holding a number",
         R"({"format":"tarvello-settings","version":1,"clipboard":{"ignoredBundles":["a",1]}})",
         malformed("clipboard.ignoredBundles")},
        {"folders holding a number",
         R"({"format":"tarvello-settings","version":1,"folders":{"indexed":[1]}})",
         malformed("folders.indexed")},
        {"snippets not a list", R"({"format":"tarvello-settings","version":1,"snippets":{}})",
         malformed("snippets")},
        {"aliases not a list", R"({"format":"tarvello-settings","version":1,"aliases":"x"})",
         malformed("aliases")},
        {"web searches not a list", R"({"format":"tarvello-settings","version":1,"webSearches":1})",
         malformed("webSearches")},
        {"fallback keywords holding a number",
         R"({"format":"tarvello-settings","version":1,"fallbackKeywords":[1]})",
         malformed("fallbackKeywords")},
        {"exported at as a number", R"({"format":"tarvello-settings","version":1,"exportedAt":5})",
         malformed("exportedAt")},
        // A key given twice, at any level, is refused rather than one of its values taken.
        {"a key twice at the top", R"({"format":"tarvello-settings","version":1,"version":1})",
         ReadError::DuplicateKey{"version"}},
        {"a preference twice",
         R"({"format":"tarvello-settings","version":1,"preferences":{"resultLimit":5,"resultLimit":9}})",
         ReadError::DuplicateKey{"preferences.resultLimit"}},
        {"a hot key's part twice",
         R"({"format":"tarvello-settings","version":1,"preferences":{"hotKey":{"keyCode":49,"modifiers":2048,"keyCode":1}}})",
         ReadError::DuplicateKey{"preferences.hotKey.keyCode"}},
        {"a snippet's keyword twice",
         R"({"format":"tarvello-settings","version":1,"snippets":[{"keyword":"a","text":"t"},{"keyword":"b","text":"t","keyword":"c"}]})",
         ReadError::DuplicateKey{"snippets.keyword"}},
        {"a clipboard value twice",
         R"({"format":"tarvello-settings","version":1,"clipboard":{"enabled":false,"enabled":true}})",
         ReadError::DuplicateKey{"clipboard.enabled"}},
        {"more values than any settings file",
         R"({"format":"tarvello-settings","version":1,"webSearches":)" + manyZeros + "}",
         ReadError::TooManyValues{}},
    };
    const TarvelloSettings current = customised();
    for (const Case& c : cases) {
        try {
            // Reaching the line after this one means the file was accepted. That is recorded
            // without stopping, so the remaining cases still run.
            read(c.bytes, current, Mode::replace, all, random);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ReadError& error) {
            EXPECT_EQ(error.kind, c.expected) << c.name;
        }
    }
}

TEST_F(SettingsFileTest, FilesNestedDeeperThanTheSettingsStoreTakesAreRefusedUnparsed) {
    // The document itself is the first level; a value of arrays makes the rest.
    auto nested = [](std::size_t levels, const std::string& inside) {
        // For three levels this gives an object holding [[ ]]: the object is one level, and levels
        // - 1 brackets make the other two. At least one level must be asked for.
        return R"({"format":"tarvello-settings","version":1,"x":)" + std::string(levels - 1, '[') + inside +
               std::string(levels - 1, ']') + "}";
    };
    // The limit itself is still allowed; one level more, below, is not.
    EXPECT_NO_THROW(read(nested(DefaultsStore::maxNesting, ""), customised(), Mode::merge, all, random));
    // Brackets inside texts do not count.
    EXPECT_NO_THROW(
        read(nested(DefaultsStore::maxNesting, R"("[[[[{{{{")"), customised(), Mode::merge, all, random));
    // One level too many tests the boundary. A million levels tests that the depth is found
    // without descending, since a parser that recurses once per level could run out of stack.
    for (const std::size_t levels : {DefaultsStore::maxNesting + 1, std::size_t{1'000'000}}) {
        try {
            read(nested(levels, ""), customised(), Mode::merge, all, random);
            ADD_FAILURE() << levels << " levels accepted";
        } catch (const ReadError& error) {
            // The key is empty, as for a text that is not JSON: no single value is to blame.
            EXPECT_EQ(error.kind, ReadError::Kind(ReadError::Malformed{})) << levels;
        }
    }
}

TEST_F(SettingsFileTest, ReadErrorMessages) {
    // The format found is kept in the error but does not appear in the message.
    EXPECT_EQ(ReadError(ReadError::WrongFormat{"X"}).message(), "This is not a Tarvello settings file.");
    EXPECT_EQ(ReadError(ReadError::NewerVersion{2}).message(),
              "This settings file is from a newer Tarvello (format 2). Update Tarvello, then open it again.");
    // The empty key selects the message about JSON; a key, as further down, selects the one that
    // names the wrong value.
    EXPECT_EQ(ReadError(ReadError::Malformed{}).message(),
              "This is not a Tarvello settings file: it could not be read as JSON.");
    EXPECT_EQ(ReadError(ReadError::TooManyValues{}).message(),
              "This settings file holds too many values: Tarvello reads at most 1,000,000.");
    EXPECT_EQ(ReadError(ReadError::DuplicateKey{"preferences.hotKey"}).message(),
              "This settings file cannot be read: the key \"preferences.hotKey\" appears twice.");
    EXPECT_EQ(ReadError(ReadError::Malformed{"preferences.hotKey"}).message(),
              "This settings file cannot be read: the value of \"preferences.hotKey\" is wrong.");
    // As a file of the wrong type says it: its key, without blaming the JSON.
    try {
        read(R"({"format":"tarvello-settings","version":1,"clipboard":{"maxItems":"5000"}})", customised(),
             Mode::replace, all, random);
        ADD_FAILURE() << "accepted";
    } catch (const ReadError& error) {
        EXPECT_EQ(error.message(),
                  "This settings file cannot be read: the value of \"clipboard.maxItems\" is wrong.");
    }
}

TEST_F(SettingsFileTest, OldVersionsAndUnknownKeysAreAcceptedAndAnEmptyFileChangesNothing) {
    const TarvelloSettings current = customised();
    // Only a version above the known one is refused; zero and negative numbers are read like
    // version 1.
    for (int version : {1, 0, -1, -5}) {
        const Result result = read(R"({"format":"tarvello-settings","extra":{"a":1},"version":)" +
                                       std::to_string(version) + "}",
                                   current, Mode::replace, all, random);
        // Replace touches just the sections a file holds. With none present the customised
        // settings stay whole, and the unknown key "extra" is neither applied nor reported.
        EXPECT_EQ(result.settings, current);
        EXPECT_TRUE(result.applied.empty());
        EXPECT_TRUE(result.skipped.empty());
    }
}

TEST_F(SettingsFileTest, UnreadableElementsAreSetAsideAndTheOthersTaken) {
    // In these nested braces nlohmann::json makes an object of a list whose elements are all pairs
    // starting with a text, and an array of anything else. The 7 and the "x" are the elements that
    // are no objects, and the first web search lacks its name and address.
    const Json f = file({{"snippets",
                          {{{"keyword", "a"}, {"text", "alpha"}, {"id", "not-a-uuid"}},
                           7,
                           {{"keyword", "c"}, {"text", "gamma"}, {"name", "Gamma"}}}},
                         {"aliases", {"x", {{"keyword", "w"}, {"target", "https://example.org"}}}},
                         {"webSearches", {{{"keyword", "k"}}, {{"keyword", "s"}, {"name", "S"}, {"url", "https://s.example/?q={query}"}}}}});
    const Result result = import(f, Mode::replace);
    // The snippet whose identifier is no UUID is still taken; a bad identifier does not cost the
    // user the text.
    ASSERT_EQ(result.settings.snippets.size(), 2u);
    EXPECT_EQ(result.settings.snippets[0].name, "a") << "an empty name takes the keyword";
    EXPECT_EQ(result.settings.snippets[1].name, "Gamma");
    EXPECT_EQ(result.settings.aliases.size(), 1u);
    ASSERT_EQ(result.settings.webSearches.size(), 1u);
    std::vector<std::string> lines;
    for (const Skipped& s : result.skipped)
        lines.push_back(s.message());
    // The numbers are positions in the file counted from one, with unreadable elements included:
    // the 7 stands second among the snippets.
    EXPECT_EQ(lines, (std::vector<std::string>{"Snippet 2: could not be read", "Alias 1: could not be read",
                                               "Web search 1: could not be read"}));
}

TEST_F(SettingsFileTest, ReplacePreferencesClampTheLimitAndCheckHotKeys) {
    TarvelloSettings current;
    const Json prefs = {{"resultLimit", 50}, {"showMenuBarIcon", false}};
    // Numbers outside the range are pulled to its nearest end, without an entry in skipped: 50
    // becomes 15, and 0 below becomes 3.
    EXPECT_EQ(import(file({{"preferences", prefs}}), Mode::replace).settings.resultLimit, 15);
    EXPECT_EQ(import(file({{"preferences", {{"resultLimit", 0}}}}), Mode::replace).settings.resultLimit, 3);

    // The file's panel key equals its own clipboard key: refused, the current key stays,
    // and the clipboard key is then judged against the current panel key.
    const Json clash = {{"hotKey", {{"keyCode", 9}, {"modifiers", 2048}}},
                        {"clipboardHotKey", {{"keyCode", 9}, {"modifiers", 2048}}},
                        {"indexContents", false}};
    const Result r = import(file({{"preferences", clash}}), Mode::replace, current);
    // The file gives both shortcuts the same key. The panel shortcut is judged first and loses;
    // once it has fallen back to the current key, the clipboard shortcut no longer clashes and is
    // taken. Judging both against the file alone would have refused both.
    EXPECT_EQ(r.settings.hotKey, current.hotKey);
    EXPECT_EQ(r.settings.clipboardHotKey, (TarvelloSettings::HotKey{9, 2048}));
    EXPECT_FALSE(r.settings.indexContents);
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].item, "Tarvello shortcut");
    EXPECT_EQ(r.skipped[0].reason, Skipped::Reason(Skipped::HotKeyProblem{HotKeyRules::SameAsOther{HotKeyRules::Slot::clipboard}}));
    // A refused shortcut does not hold back the other preferences: indexContents was taken and is
    // reported under "Preferences".
    EXPECT_EQ(r.applied, (std::vector<std::string>{"Clipboard shortcut", "Preferences"}));

    // The file names no panel key here, so the clipboard key is judged against the one in the
    // current settings.
    const Json onPanelKey = {{"clipboardHotKey", {{"keyCode", 49}, {"modifiers", 2048}}}};
    const Result taken = import(file({{"preferences", onPanelKey}}), Mode::replace, current);
    ASSERT_EQ(taken.skipped.size(), 1u);
    EXPECT_EQ(taken.skipped[0].item, "Clipboard shortcut");

    // Merge ignores preferences entirely.
    const Result merged = import(file({{"preferences", clash}}), Mode::merge, current);
    EXPECT_EQ(merged.settings, current);
    EXPECT_TRUE(merged.applied.empty());
}

TEST_F(SettingsFileTest, HotKeysThatAreNoKeysOfTheKeyboardAreLeftOut) {
    const TarvelloSettings current;
    using Problem = HotKeyRules::Problem;
    // A key code or a modifier bit that is not known is enough for refusal. 2048 | 1024 is 3072
    // and 2048 | 1 is 2049: one stray bit beside a valid one must not be ignored.
    const struct {
        const char* name;
        Json key;
    } cases[] = {
        {"every bit set", {{"keyCode", 4294967295u}, {"modifiers", 4294967295u}}},
        {"a key code no key has", {{"keyCode", 300}, {"modifiers", 2048}}},
        {"an unknown modifier bit", {{"keyCode", 9}, {"modifiers", 2048 | 1024}}},
        {"a low bit among the modifiers", {{"keyCode", 9}, {"modifiers", 2048 | 1}}},
    };
    for (const auto& c : cases) {
        // Both shortcuts get the same bad key, so a clash would be a fitting reason as well. The
        // reason UnknownKey shows that the key itself is checked before the two are compared.
        const Result r = import(file({{"preferences", {{"hotKey", c.key}, {"clipboardHotKey", c.key}}}}),
                                Mode::replace, current);
        EXPECT_EQ(r.settings.hotKey, current.hotKey) << c.name;
        EXPECT_EQ(r.settings.clipboardHotKey, current.clipboardHotKey) << c.name;
        ASSERT_EQ(r.skipped.size(), 2u) << c.name;
        EXPECT_EQ(r.skipped[0].reason,
                  Skipped::Reason(Skipped::HotKeyProblem{Problem(HotKeyRules::UnknownKey{})}))
            << c.name;
        EXPECT_EQ(r.skipped[1].message(), "Clipboard shortcut: This is not a key of the keyboard.") << c.name;
    }
    // Every modifier the keys use still passes.
    const Json allFour = {{"keyCode", 9}, {"modifiers", 256 | 512 | 2048 | 4096}};
    EXPECT_EQ(import(file({{"preferences", {{"clipboardHotKey", allFour}}}}), Mode::replace, current)
                  .settings.clipboardHotKey,
              (TarvelloSettings::HotKey{9, 256 | 512 | 2048 | 4096}));
}

TEST_F(SettingsFileTest, FoldersToSearchAreResolvedAndSystemFoldersAndControlCharactersLeftOut) {
    const std::string home = paths::homeFolder();
    // "~/../../etc" climbs out of the home folder and is kept under its resolved name.
    // "/srv/../devices" resolves to /devices, which begins with the letters of /dev but is not
    // below it, so comparing bare prefixes would refuse it wrongly.
    const Json indexed = {"~/../../etc",    "/proc",       "/sys/kernel",   "/dev",
                          "~/a\nb",         "~/x\x1b[31m", "/Applications", "~/Documents/./../Documents/",
                          "/srv/../devices"};
    for (const Mode mode : {Mode::replace, Mode::merge}) {
        TarvelloSettings current;
        // Starting from no roots makes replace and merge give the same list, so one expectation
        // serves both modes.
        current.roots = {};
        const Result r = import(file({{"folders", {{"indexed", indexed}}}}), mode, current);
        // The first entry is computed, since where two steps up from the home folder lead depends
        // on the machine. The roundabout path to Documents is shortened and keeps its tilde.
        EXPECT_EQ(r.settings.roots, (std::vector<std::string>{paths::standardize(home + "/../../etc"),
                                                              "/Applications", "~/Documents", "/devices"}));
        std::vector<std::string> lines;
        for (const Skipped& s : r.skipped)
            lines.push_back(s.message());
        // The literal is split before the b because a hexadecimal escape takes in all hex digits
        // that follow, and \xBDb would be read as one number. Before the bracket in the next line
        // no split is needed.
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "/proc: the folders under /proc hold system files, not documents",
                             "/sys/kernel: the folders under /sys hold system files, not documents",
                             "/dev: the folders under /dev hold system files, not documents",
                             "~/a\xEF\xBF\xBD"
                             "b: the folder's name holds a control character",
                             "~/x\xEF\xBF\xBD[31m: the folder's name holds a control character",
                         }));
    }
}

// A folder whose link leads into /proc, /sys or /dev is refused as the same path typed is; a
// link to an ordinary folder, and one that leads nowhere yet, are kept as written.
TEST_F(SettingsFileTest, FoldersToSearchWhoseLinksLeadIntoSystemFoldersAreLeftOut) {
    // The links are real ones on disk, because where a link leads can only be found by following
    // it.
    testing::TempFolder disk;
    std::filesystem::create_directory(disk.file("docs"));
    std::filesystem::create_directory_symlink("/proc/self", disk.file("to-proc"));
    std::filesystem::create_directory_symlink("/dev/shm", disk.file("to-shm"));
    std::filesystem::create_directory_symlink(disk.file("docs"), disk.file("to-docs"));
    // The target is never created, so this link leads nowhere when the folder is checked.
    std::filesystem::create_directory_symlink(disk.file("not-yet"), disk.file("to-nowhere"));
    // The second path adds "/x/.." behind the link, which must not hide that it leads into /dev.
    const Json indexed = {disk.file("to-proc"), disk.file("to-shm") + "/x/..", disk.file("to-docs"),
                          disk.file("to-nowhere")};
    const Result r = import(file({{"folders", {{"indexed", indexed}}}}), Mode::replace);
    // The links that pass are kept under their own path, not under that of their target.
    EXPECT_EQ(r.settings.roots, (std::vector<std::string>{disk.file("to-docs"), disk.file("to-nowhere")}));
    std::vector<std::string> lines;
    for (const Skipped& s : r.skipped)
        lines.push_back(s.message());
    // The reason names the system folder the link leads to, while the item is shown as the file
    // wrote it, with "/x/.." still in place.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         disk.file("to-proc") + ": the folders under /proc hold system files, not documents",
                         disk.file("to-shm") + "/x/..: the folders under /dev hold system files, not documents",
                     }));
}

// A folder to search must be a full path: a relative one would be taken from wherever the
// program was started, and "../../proc" would pass the system-folder check. A folder left out
// or a hidden result holding a NUL, a line break or another control character is no path to
// keep, and could break the lines of the summary.
TEST_F(SettingsFileTest, RelativeFoldersAndPathsHoldingControlCharactersAreLeftOut) {
    // Texts holding a NUL are built with their length, 8 and 6 bytes, since a plain literal would
    // end at the NUL and the case would test an ordinary path. In the expected lines each control
    // character becomes one U+FFFD, so "\r\n" gives two.
    const struct {
        const char* key;
        std::string path;
        std::string line;
    } cases[] = {
        {"indexed", "Documents", "Documents: the folder is not a full path beginning with / or ~"},
        {"indexed", "../../../../proc",
         "../../../../proc: the folder is not a full path beginning with / or ~"},
        {"indexed", "./x", "./x: the folder is not a full path beginning with / or ~"},
        {"indexed", "", ": the folder is not a full path beginning with / or ~"},
        {"excluded", std::string("/srv/a\0b", 8),
         "/srv/a\xEF\xBF\xBD"
         "b: the path holds a control character"},
        {"excluded", "/srv/a\nb",
         "/srv/a\xEF\xBF\xBD"
         "b: the path holds a control character"},
        {"hiddenResults", "/srv/x.txt\r\n\u2022 fake",
         "/srv/x.txt\xEF\xBF\xBD\xEF\xBF\xBD\u2022 fake: the path holds a control character"},
        {"hiddenResults", std::string("/srv/\0", 6), "/srv/\xEF\xBF\xBD: the path holds a control character"},
    };
    for (const auto& c : cases) {
        for (const Mode mode : {Mode::replace, Mode::merge}) {
            TarvelloSettings current;
            current.roots = {"/srv"};
            // The bad path travels with a good one, so the case also shows that only the offending
            // entry is dropped and not its whole list.
            const Result r =
                import(file({{"folders", {{c.key, Json::array({c.path, "/srv/ok"})}}}}), mode, current);
            ASSERT_EQ(r.skipped.size(), 1u) << c.key << " " << c.line;
            EXPECT_EQ(r.skipped[0].message(), c.line) << c.key;
            // Picks the list the key belongs to: roots for "indexed", excludedPaths for "excluded"
            // and hiddenResults for the rest. It is a reference into r, which lives to the end of
            // this round.
            const SharedList<std::string>& list = std::string(c.key) == "indexed" ? r.settings.roots
                                                  : std::string(c.key) == "excluded"
                                                      ? r.settings.excludedPaths
                                                      : r.settings.hiddenResults;
            EXPECT_EQ(std::count(list.begin(), list.end(), c.path), 0) << c.line;
            EXPECT_EQ(std::count(list.begin(), list.end(), "/srv/ok"), 1) << c.line;
        }
    }
}

// Any snippet the settings window takes is taken: the size of the settings as a whole is
// bounded where they are kept.
TEST_F(SettingsFileTest, LongSnippetTextsAreTaken) {
    // The first text is one byte longer than a mebibyte, 1,048,577 bytes, to catch a limit set at
    // that round size; the second is well beyond it.
    const Json snippets = {{{"keyword", "mib"}, {"text", std::string(1024 * 1024 + 1, 'm')}},
                           {{"keyword", "big"}, {"text", std::string(1'500'000, 'b')}}};
    for (const Mode mode : {Mode::replace, Mode::merge}) {
        const Result r = import(file({{"snippets", snippets}}), mode);
        ASSERT_EQ(r.settings.snippets.size(), 2u);
        EXPECT_EQ(r.settings.snippets[1].text.size(), 1'500'000u);
        EXPECT_TRUE(r.skipped.empty());
    }
}

TEST_F(SettingsFileTest, AnImportNeverSwitchesClipboardHistoryOnOrWeakensIt) {
    TarvelloSettings current; // history off, secrets skipped, password managers ignored
    // Reads an empty clipboard section. A missing "enabled" counts as on, so even this file would
    // switch the history on if the current setting did not win.
    const Result r = import(file({{"clipboard", Json::object()}}), Mode::replace, current);
    EXPECT_FALSE(r.settings.clipboard.enabled) << "an empty policy reads as history on";
    ASSERT_TRUE(r.keptProtections);
    EXPECT_EQ(*r.keptProtections, "Kept on this computer: clipboard history stays off.");

    // Mixes values that would weaken the protections with a harmless one: skipSensitive and the
    // ignored apps are kept as they are here, while maxItems is still taken.
    const Json weaker = {{"enabled", false},
                         {"skipSensitive", false},
                         {"ignoredBundles", {"org.example.other"}},
                         {"maxItems", 50}};
    const Result w = import(file({{"clipboard", weaker}}), Mode::replace, current);
    EXPECT_TRUE(w.settings.clipboard.skipSensitive);
    EXPECT_EQ(w.settings.clipboard.maxItems, 50);
    // The ignored apps are joined, not replaced: those of this computer remain and the one from
    // the file is added.
    for (const std::string& bundle : current.clipboard.ignoredBundles)
        EXPECT_TRUE(w.settings.clipboard.ignoredBundles.count(bundle)) << bundle;
    EXPECT_TRUE(w.settings.clipboard.ignoredBundles.count("org.example.other"));
    // Nothing is said about the history staying off, since the file wanted it off too; the
    // sentence lists only what was kept against the file.
    EXPECT_EQ(*w.keptProtections, "Kept on this computer: secret-looking text is still left out; the ignored apps of "
                                  "this computer stay ignored.");

    // History kept in memory only stays so; a file may still make a history on disk memory-only.
    TarvelloSettings inMemory;
    inMemory.clipboard.enabled = true;
    inMemory.clipboard.memoryOnly = true;
    // Memory only is the stricter choice, so it holds in both directions: the file cannot take it
    // away here, and the import further down can still bring it in.
    const Result onDisk = import(file({{"clipboard", {{"enabled", true}, {"memoryOnly", false}}}}), Mode::replace, inMemory);
    EXPECT_TRUE(onDisk.settings.clipboard.memoryOnly);
    EXPECT_EQ(*onDisk.keptProtections, "Kept on this computer: clipboard history stays in memory only.");
    EXPECT_TRUE(import(file({{"clipboard", {{"memoryOnly", true}}}}), Mode::replace, current).settings.clipboard.memoryOnly);

    // A user who had history on keeps the file's choice to turn it off.
    current.clipboard.enabled = true;
    // Turning the history off strengthens the protection, so here the file's value is followed.
    EXPECT_FALSE(import(file({{"clipboard", weaker}}), Mode::replace, current).settings.clipboard.enabled);

    // Merge takes only new ignored apps.
    const Json known = {{"enabled", true}, {"ignoredBundles", {"org.example.new", *current.clipboard.ignoredBundles.begin()}}};
    TarvelloSettings off;
    const Result m = import(file({{"clipboard", known}}), Mode::merge, off);
    EXPECT_FALSE(m.settings.clipboard.enabled);
    EXPECT_EQ(m.applied, std::vector<std::string>{"1 ignored app added"});
}

TEST_F(SettingsFileTest, FoldersReplaceOrMergeAndMissingOnesAreNamed) {
    FakePaths paths;
    // /gone is among the current roots but does not exist, which lets the two modes be told apart.
    paths.existing = {"/a", "/b"};
    TarvelloSettings current;
    current.roots = {"/a", "/gone"};
    const Json f = file({{"folders", {{"indexed", {"/gone", "/b", "/nowhere"}}, {"hiddenResults", Json::array()}}}});
    const Result merged = read(f.dump(), current, Mode::merge, paths, random);
    // A merge looks for the path in the current list before it asks whether it exists. So /gone
    // stays and is not reported, /b is added, and only /nowhere is named as missing.
    EXPECT_EQ(merged.settings.roots, (std::vector<std::string>{"/a", "/gone", "/b"})) << "a path already there passes silently";
    EXPECT_EQ(merged.applied, std::vector<std::string>{"1 folder added"});
    ASSERT_EQ(merged.skipped.size(), 1u);
    EXPECT_EQ(merged.skipped[0].message(), "/nowhere: not on this computer");

    const Result replaced = read(f.dump(), current, Mode::replace, paths, random);
    // In a replace, being in the current list counts for nothing: /gone is missing on this
    // computer, so it is dropped along with /nowhere.
    EXPECT_EQ(replaced.settings.roots, std::vector<std::string>{"/b"});
    EXPECT_TRUE(replaced.settings.hiddenResults.empty());
    // The empty list of hidden results counts as a section that was given, so it is reported as
    // applied.
    EXPECT_EQ(replaced.applied, (std::vector<std::string>{"Folders to search", "Hidden results"}));
}

TEST_F(SettingsFileTest, SnippetsMergeByKeyword) {
    TarvelloSettings current;
    const Uuid taken = uuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    current.snippets = {{taken, "sig", "Signature", "Best"}};
    // In order: an exact repetition, the same keyword in other case with another text, a keyword
    // to be trimmed whose identifier is taken, a blank keyword, and an empty text. Only the third
    // is added, and the first leaves no trace in the report.
    const Json f = file({{"snippets",
                          {{{"keyword", "sig"}, {"name", "Signature"}, {"text", "Best"}},
                           {{"keyword", "SIG"}, {"text", "Other"}},
                           {{"keyword", "  addr "}, {"text", "1 Main St"}, {"id", taken.text()}},
                           {{"keyword", " "}, {"text", "x"}},
                           {{"keyword", "empty"}, {"text", ""}}}}});
    const Result r = import(f, Mode::merge, current);
    ASSERT_EQ(r.settings.snippets.size(), 2u);
    EXPECT_EQ(r.settings.snippets[1].keyword, "addr");
    EXPECT_EQ(r.settings.snippets[1].name, "addr");
    EXPECT_NE(r.settings.snippets[1].id, taken) << "a colliding identifier is made anew";
    std::vector<std::string> lines;
    for (const Skipped& s : r.skipped)
        lines.push_back(s.message());
    // Two spaces stand in the second line because the label shows the keyword as written, here a
    // single space. A blank keyword and an empty text share one reason.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Snippet SIG: the keyword is already used by snippet Signature, which was kept",
                         "Snippet  : a snippet needs a keyword and text",
                         "Snippet empty: a snippet needs a keyword and text"}));
    EXPECT_EQ(r.applied, std::vector<std::string>{"1 snippet added"});
}

TEST_F(SettingsFileTest, AliasesFollowTheAliasRulesAndNeverBringInPrograms) {
    FakePaths paths;
    // The paths are set up so that each alias fails for one reason of its own: a program, a
    // launcher outside the application folders, and a path that is missing altogether.
    paths.existing = {"/home/ann/tool", "/home/ann/Downloads/evil.desktop", "/usr/share/applications/gimp.desktop",
                      "/home/ann/notes.txt"};
    paths.programs = {"/home/ann/tool"};
    paths.appFolderFiles = {"/usr/share/applications/gimp.desktop"};
    TarvelloSettings current;
    current.aliases = {{uuid("11111111-2222-3333-4444-555555555555"), "wiki", "https://wiki.example.org"}};
    // The first alias has a taken keyword and a useless target; it is reported as taken, since the
    // keyword is looked up before the target is judged.
    const Json f = file({{"aliases",
                          {{{"keyword", "Wiki"}, {"target", "nonsense"}},
                           {{"keyword", "two words"}, {"target", "https://x.example"}},
                           {{"keyword", "bad"}, {"target", "ftp://x"}},
                           {{"keyword", "far"}, {"target", "~/Missing"}},
                           {{"keyword", "tool"}, {"target", "/home/ann/tool"}},
                           {{"keyword", "evil"}, {"target", "/home/ann/Downloads/evil.desktop"}},
                           {{"keyword", "gimp"}, {"target", "/usr/share/applications/gimp.desktop"}},
                           {{"keyword", " notes "}, {"target", "/home/ann/notes.txt\n"}}}}});
    const Result r = read(f.dump(), current, Mode::merge, paths, random);
    std::vector<std::string> kept;
    for (const UserAlias& a : r.settings.aliases)
        kept.push_back(a.keyword);
    // Of the two launchers only the one in an application folder is kept. The last alias is
    // trimmed on both sides: the line break after its target is gone before the path is looked up,
    // otherwise it would count as missing.
    EXPECT_EQ(kept, (std::vector<std::string>{"wiki", "gimp", "notes"}));
    std::vector<std::string> lines;
    for (const Skipped& s : r.skipped)
        lines.push_back(s.message());
    // Checked with ASSERT because the lines below are reached by index. Eight aliases less two
    // added leave six.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], "Alias evil: " + AliasEngine::message(AliasEngine::Problem::launcherOutsideApps));
    EXPECT_EQ(lines[0], "Alias Wiki: the keyword is already used by alias wiki, which was kept");
    EXPECT_EQ(lines[1], "Alias two words: the keyword is one word, with no spaces");
    EXPECT_EQ(lines[2], "Alias bad: the target must be an http:// or https:// address or a file path");
    // For a missing file the label also names the target, since the keyword alone would not tell
    // which path to look for.
    EXPECT_EQ(lines[3], "Alias far (~/Missing): not on this computer");
    EXPECT_EQ(lines[4], "Alias tool: " + AliasEngine::message(AliasEngine::Problem::executable));
    EXPECT_EQ(r.applied, std::vector<std::string>{"2 aliases added"});
}

TEST_F(SettingsFileTest, WebSearchesAndLastRowKeywords) {
    TarvelloSettings current;
    current.webSearches = {{"g", "Google", "https://www.google.com/search?q={query}", false}};
    // The first search repeats the current one and passes silently; the next three each break a
    // rule, and only "d" is added, together with its "ask" switch.
    const Json f = file({{"webSearches",
                          {{{"keyword", "g"}, {"name", "Google"}, {"url", "https://www.google.com/search?q={query}"}},
                           {{"keyword", "G"}, {"name", "Other"}, {"url", "https://o.example/?q={query}"}},
                           {{"keyword", "two words"}, {"name", "T"}, {"url", "https://t.example/?q={query}"}},
                           {{"keyword", "h"}, {"name", "H"}, {"url", "http://h.example/?q={query}"}},
                           {{"keyword", "d"}, {"name", "D"}, {"url", "https://d.example/?q={query}"}, {"ask", true}}}},
                         {"fallbackKeywords", {"d", "D", "zzz", "g"}}});
    const Result merged = import(f, Mode::merge, current);
    ASSERT_EQ(merged.settings.webSearches.size(), 2u);
    EXPECT_TRUE(merged.settings.webSearches[1].ask);
    // The current keywords stay in front in their order. Of the file's four only "d" is new: "D"
    // is the same keyword in other case, "zzz" belongs to no search, and "g" is there already.
    EXPECT_EQ(merged.settings.fallbackKeywords, (std::vector<std::string>{"g", "claude", "gpt", "d"}));
    std::vector<std::string> lines;
    for (const Skipped& s : merged.skipped)
        lines.push_back(s.message());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Web search G: the keyword is already used by web search Google, which was kept",
                         "Web search two words: the keyword is one word, with no spaces",
                         "Web search h: the address must start with https:// and contain {query}"}));
    EXPECT_EQ(merged.applied, (std::vector<std::string>{"1 web search added", "1 last-row search added"}));

    // A search already there that the file offers as a last row is a change, and said.
    current.fallbackKeywords = {"claude"};
    // The search itself is an exact repetition and adds nothing, so the last row is the only
    // change.
    const Result offered = import(file({{"webSearches", {{{"keyword", "g"}, {"name", "Google"},
                                                          {"url", "https://www.google.com/search?q={query}"}}}},
                                        {"fallbackKeywords", {"g", "claude"}}}),
                                  Mode::merge, current);
    EXPECT_EQ(offered.settings.fallbackKeywords, (std::vector<std::string>{"claude", "g"}));
    EXPECT_EQ(offered.applied, std::vector<std::string>{"1 last-row search added"});
    // A non-empty applied list is what makes the title speak of an import; without the label this
    // file would have read as nothing to import.
    EXPECT_EQ(summary(offered, "en", 10).title, "Settings imported");

    // The order matters: the searches are emptied first, so the keyword "g" from the same file no
    // longer has a search to point to and is dropped.
    const Result emptied = import(file({{"webSearches", Json::array()}, {"fallbackKeywords", {"g"}}}), Mode::replace, current);
    EXPECT_TRUE(emptied.settings.webSearches.empty());
    EXPECT_TRUE(emptied.settings.fallbackKeywords.empty());
    // The version is set even when the list ends up empty.
    EXPECT_EQ(emptied.settings.webSearchesVersion, 2);
    EXPECT_EQ(emptied.applied, (std::vector<std::string>{"Web searches", "Last-row searches"}));
}

TEST_F(SettingsFileTest, MergeLabelsCountWithPlurals) {
    // The form follows the number, and the plural the last word of the label: "alias" and "web
    // search" take "es", the others a plain "s".
    EXPECT_EQ(count(1, "snippet"), "1 snippet added");
    EXPECT_EQ(count(3, "snippet"), "3 snippets added");
    EXPECT_EQ(count(2, "alias"), "2 aliases added");
    EXPECT_EQ(count(4, "web search"), "4 web searches added");
    EXPECT_EQ(count(2, "ignored app"), "2 ignored apps added");
    EXPECT_EQ(count(5, "hidden result"), "5 hidden results added");
}

} // namespace
} // namespace tarvello::testing
