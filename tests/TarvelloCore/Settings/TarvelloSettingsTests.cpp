/*
 * Exercises the settings record through its whole life: defaults, encoding to JSON, tolerant
 * decoding, migration of the web searches, clamping, and the text forms that are written and read
 * piece by piece. Most decoding tests start from one heavily customized record, change a single
 * key in its JSON, and expect the same record with just that field altered. Reading is forgiving
 * inside the object, where a bad value costs a field or an element and is counted, but strict
 * about the object itself. The piecewise writer and reader are held to the results of the
 * whole-document ones.
 */
#include "Settings/TarvelloSettings.h"

#include "Support/JsonValues.h"
#include "Support/Paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace tarvello {
namespace {

using Json = nlohmann::json;

// The parse result is dereferenced unchecked, so the text must be a well-formed UUID.
Uuid uuid(const char* text) {
    return *Uuid::parse(text);
}

// Keeps the order of the searches, so a comparison also shows where migrated entries were placed.
std::vector<std::string> keywordsOf(const std::vector<WebSearch>& searches) {
    std::vector<std::string> keywords;
    for (const auto& search : searches)
        keywords.push_back(search.keyword);
    return keywords;
}

// A record in which every field differs from its default.
TarvelloSettings customSettings() {
    // A field left at its default would survive a round trip even if the reader skipped it, so a
    // new field needs an unusual value here too.
    TarvelloSettings s;
    s.hotKey = {36, 256 + 4096};
    s.clipboardHotKey = {11, 512};
    s.roots = {"~/Projects", "/srv/share"};
    s.excludedPaths = {"~/Projects/build"};
    s.hiddenResults = {"/srv/share/secret.txt"};
    s.indexContents = false;
    s.indexExternalDrives = false;
    s.semanticSearch = true;
    s.clipboard.enabled = true;
    s.clipboard.maxItems = 50;
    s.clipboard.maxAgeDays = 7;
    s.clipboard.maxBytesPerItem = 2048;
    s.clipboard.skipSensitive = false;
    s.clipboard.memoryOnly = true;
    s.clipboard.ignoredBundles = {"org.example.vault"};
    s.setupVersion = 1;
    s.questionSearch = true;
    s.modelAllowsExpensiveNetwork = true;
    s.webSearches = {{"mdn", "MDN", "https://developer.mozilla.org/search?q={query}", false}};
    // This equals the default on purpose of the tests below: with version 1 or less, decoding
    // would append the built-in searches and the record would not come back as written.
    s.webSearchesVersion = 2;
    s.fallbackKeywords = {"mdn"};
    // The line break in the text makes the round trip through a string depend on correct escaping.
    s.snippets = {{uuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), "sig", "Signature", "Best,\nAnn"}};
    s.aliases = {{uuid("11111111-2222-3333-4444-555555555555"), "gh", "https://github.com"}};
    s.disabledActions = {"restart", "quit"};
    s.scriptPaths = {"~/bin"};
    s.shortcutsInSearch = false;
    s.showMenuBarIcon = false;
    s.resultLimit = 12;
    return s;
}

// Goes through the library's conversion and yields the record alone; readSettings also tells how
// many values could not be read.
TarvelloSettings decode(const Json& json) {
    return json.get<TarvelloSettings>();
}

TEST(TarvelloSettings, DefaultsAreThoseOfAFreshInstallation) {
    const TarvelloSettings s;
    EXPECT_EQ(s.hotKey, (TarvelloSettings::HotKey{49, 2048}));
    EXPECT_EQ(s.clipboardHotKey, (TarvelloSettings::HotKey{9, 2560}));
    EXPECT_EQ(s.roots, (std::vector<std::string>{"~/Desktop", "~/Documents", "~/Downloads", "/Applications",
                                                 "/System/Applications", "~/Applications"}));
    EXPECT_TRUE(s.excludedPaths.empty());
    EXPECT_TRUE(s.indexContents);
    EXPECT_TRUE(s.indexExternalDrives);
    EXPECT_FALSE(s.semanticSearch);
    // The settings' policy is the policy's own default with history off.
    ClipPolicy expectedPolicy;
    // The policy by itself starts with history on, so this one switch is the whole difference
    // between the two defaults.
    expectedPolicy.enabled = false;
    EXPECT_EQ(s.clipboard, expectedPolicy);
    EXPECT_EQ(s.clipboard.ignoredBundles, ClipPolicy::passwordManagers());
    EXPECT_EQ(s.setupVersion, 0);
    // A fresh record must count as older than the current setup, whatever number that reaches
    // later.
    EXPECT_LT(s.setupVersion, TarvelloSettings::currentSetupVersion);
    EXPECT_EQ(s.webSearches, WebSearch::defaults());
    EXPECT_EQ(s.webSearchesVersion, 2);
    EXPECT_EQ(s.fallbackKeywords, (std::vector<std::string>{"g", "claude", "gpt"}));
    EXPECT_TRUE(s.snippets.empty());
    EXPECT_TRUE(s.aliases.empty());
    EXPECT_TRUE(s.shortcutsInSearch);
    EXPECT_TRUE(s.showMenuBarIcon);
    EXPECT_EQ(s.resultLimit, 8);
}

TEST(TarvelloSettings, EncodingWritesEveryFieldUnderItsName) {
    // The conversion is implicit and covers the whole record, without clamping any value.
    const Json json = TarvelloSettings();
    std::set<std::string> keys;
    for (const auto& item : json.items())
        keys.insert(item.key());
    // Comparing whole sets fails for a missing key as well as for an extra one, so adding or
    // renaming a field means changing this list. Being sets, they say nothing about the order of
    // the keys.
    EXPECT_EQ(keys, (std::set<std::string>{"hotKey",
                                           "clipboardHotKey",
                                           "roots",
                                           "excludedPaths",
                                           "hiddenResults",
                                           "indexContents",
                                           "indexExternalDrives",
                                           "semanticSearch",
                                           "clipboard",
                                           "setupVersion",
                                           "questionSearch",
                                           "modelAllowsExpensiveNetwork",
                                           "webSearches",
                                           "webSearchesVersion",
                                           "fallbackKeywords",
                                           "snippets",
                                           "aliases",
                                           "disabledActions",
                                           "scriptPaths",
                                           "shortcutsInSearch",
                                           "showMenuBarIcon",
                                           "resultLimit"}));
    EXPECT_EQ(json["hotKey"], Json::parse(R"({"keyCode": 49, "modifiers": 2048})"));
    EXPECT_TRUE(json["excludedPaths"].is_array()); // empty lists are written as empty arrays
    EXPECT_TRUE(json["snippets"].is_array());
    EXPECT_EQ(json["clipboard"]["enabled"], false);
}

TEST(TarvelloSettings, RoundTripKeepsEveryField) {
    const TarvelloSettings custom = customSettings();
    // Straight from the document first, which tests the field mapping without any text in between.
    EXPECT_EQ(decode(Json(custom)), custom);
    // Through text, as the defaults file holds it.
    EXPECT_EQ(decode(Json::parse(Json(custom).dump())), custom);
    // The default record has empty lists where the custom one has filled ones, so emptiness must
    // survive as well.
    EXPECT_EQ(decode(Json(TarvelloSettings())), TarvelloSettings());
}

TEST(TarvelloSettings, EmptyObjectReadsAsTheDefaults) {
    // The version is missing, so the migration runs, finds every built-in present and
    // stores version 2: the result is exactly the default record.
    EXPECT_EQ(decode(Json::object()), TarvelloSettings());
}

TEST(TarvelloSettings, DecodingSomethingOtherThanAnObjectThrows) {
    // One value of each JSON kind that is not an object. A null record throws here, although a
    // null field inside a record merely falls back to its default.
    for (const char* text : {"[]", "null", "\"settings\"", "8", "true"})
        EXPECT_THROW(decode(Json::parse(text)), TarvelloSettings::DecodeError) << text;
}

TEST(TarvelloSettings, UnknownKeysAreIgnored) {
    Json json = customSettings();
    json["futureSwitch"] = true;
    json["launchCount"] = {1, 2, 3};
    // The result equals the record decoded without the extra keys, so they disturb neither the
    // known fields nor the decoding as a whole.
    EXPECT_EQ(decode(json), customSettings());
}

// One key at a time is damaged; that field alone falls back and every other key is read.
struct BadKeyCase {
    const char* key;
    const char* badValue; // JSON text
    // Puts the default into the one field the bad value should cost. It is applied to a custom
    // record, so any other field that fell back as well would show.
    std::function<void(TarvelloSettings&)> expectDefault;
};

TEST(TarvelloSettings, OneUnreadableKeyLosesOnlyThatField) {
    // The lambdas in the table hold this record by reference, so it has to outlive them.
    const TarvelloSettings defaults;
    // No value is converted from another kind: the text "false" and the number 0 are not booleans,
    // and 12.5 is not rounded to a limit. The key codes -1 and 4294967296 lie just outside an
    // unsigned 32-bit number.
    const std::vector<BadKeyCase> cases{
        {"hotKey", R"({"keyCode": 49})", [&](auto& s) { s.hotKey = defaults.hotKey; }},
        {"hotKey", R"({"keyCode": -1, "modifiers": 0})", [&](auto& s) { s.hotKey = defaults.hotKey; }},
        {"clipboardHotKey", R"({"keyCode": 4294967296, "modifiers": 0})",
         [&](auto& s) { s.clipboardHotKey = defaults.clipboardHotKey; }},
        {"clipboardHotKey", R"("Option-V")", [&](auto& s) { s.clipboardHotKey = defaults.clipboardHotKey; }},
        {"excludedPaths", R"("~/a")", [&](auto& s) { s.excludedPaths = defaults.excludedPaths; }},
        {"hiddenResults", R"({"a": 1})", [&](auto& s) { s.hiddenResults = defaults.hiddenResults; }},
        {"indexContents", R"("false")", [&](auto& s) { s.indexContents = defaults.indexContents; }},
        {"indexExternalDrives", "0", [&](auto& s) { s.indexExternalDrives = defaults.indexExternalDrives; }},
        {"semanticSearch", "null", [&](auto& s) { s.semanticSearch = defaults.semanticSearch; }},
        {"clipboard", R"("on")", [&](auto& s) { s.clipboard = defaults.clipboard; }},
        {"clipboard", "null", [&](auto& s) { s.clipboard = defaults.clipboard; }},
        {"setupVersion", "1.5", [&](auto& s) { s.setupVersion = defaults.setupVersion; }},
        {"questionSearch", "[]", [&](auto& s) { s.questionSearch = defaults.questionSearch; }},
        {"modelAllowsExpensiveNetwork", "1",
         [&](auto& s) { s.modelAllowsExpensiveNetwork = defaults.modelAllowsExpensiveNetwork; }},
        {"disabledActions", R"("restart")", [&](auto& s) { s.disabledActions = defaults.disabledActions; }},
        {"shortcutsInSearch", R"("yes")", [&](auto& s) { s.shortcutsInSearch = defaults.shortcutsInSearch; }},
        {"showMenuBarIcon", "{}", [&](auto& s) { s.showMenuBarIcon = defaults.showMenuBarIcon; }},
        {"resultLimit", R"("12")", [&](auto& s) { s.resultLimit = defaults.resultLimit; }},
        {"resultLimit", "12.5", [&](auto& s) { s.resultLimit = defaults.resultLimit; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.badValue);
        // Built anew for each case, so the damage of one row never reaches the next.
        Json json = customSettings();
        json[c.key] = Json::parse(c.badValue);
        TarvelloSettings expected = customSettings();
        c.expectDefault(expected);
        EXPECT_EQ(decode(json), expected);
        // A null falls back like any unreadable value but is not counted as one; the other bad
        // values count once each. Wrapping the literal in a string makes this a comparison of
        // texts rather than of pointers.
        EXPECT_EQ(readSettings(json).unreadable, c.badValue == std::string("null") ? 0u : 1u);
    }
}

// One element that cannot be read costs only itself: the list keeps every element it can read,
// and the reading counts what it left out.
TEST(TarvelloSettings, AnUnreadableElementIsLeftOutAndItsNeighboursKept) {
    const struct {
        const char* key;
        const char* value; // JSON text
        // Edits a custom record into what should be read, so it names only the field under test.
        std::function<void(TarvelloSettings&)> expect;
        // Counts single elements, not damaged lists: a list with three refused roots adds 3.
        std::size_t unreadable;
    } cases[] = {
        {"roots", R"(["~/a", 7, "/srv/b"])",
         [](auto& s) {
             s.roots = {"~/a", "/srv/b"};
         },
         1},
        // A folder to search the reader refuses (relative, holding a line break, a system folder)
        // is an unreadable element too.
        {"roots", R"(["~/a", "Documents/work", "/tmp/Project\nNotes", "/proc/1", "/srv/b"])",
         [](auto& s) {
             // Three of the five go: the relative path, the one with a line break and the one
             // under /proc. The remaining two keep their order.
             s.roots = {"~/a", "/srv/b"};
         },
         3},
        {"excludedPaths", R"([null, "~/x"])", [](auto& s) { s.excludedPaths = {"~/x"}; }, 1},
        {"fallbackKeywords", R"(["g", null])", [](auto& s) { s.fallbackKeywords = {"g"}; }, 1},
        {"scriptPaths", R"([["~/bin"]])", [](auto& s) { s.scriptPaths = {}; }, 1},
        {"webSearches",
         R"([{"keyword": "mdn", "name": "MDN"},
             {"keyword": "sp", "name": "SP", "url": "https://sp.example/?q={query}"}])",
         [](auto& s) {
             // The first search has no url and is dropped whole, while a missing "ask" in the
             // second simply reads as false. No built-in search joins, because the custom record
             // already stands at version 2.
             s.webSearches = {{"sp", "SP", "https://sp.example/?q={query}", false}};
         },
         1},
        {"snippets",
         R"([{"id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "keyword": "sig", "name": "Signature", "text": "x"},
             {"keyword": "noid", "name": "No id", "text": "y"},
             {"id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1", "keyword": "addr", "name": "Address"}])",
         [](auto& s) {
             // An id and a text are both required: the second entry lacks the one, the third lacks
             // the other, which gives the count of 2.
             s.snippets = {{uuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), "sig", "Signature", "x"}};
         },
         2},
        {"aliases",
         R"([{"id": "11111111-2222-3333-4444-555555555555", "keyword": "gh"},
             {"id": "11111111-2222-3333-4444-555555555556", "keyword": "wk", "target": "https://wiki.example"}])",
         [](auto& s) {
             s.aliases = {{uuid("11111111-2222-3333-4444-555555555556"), "wk", "https://wiki.example"}};
         },
         1},
        {"clipboard",
         R"({"enabled": true, "maxItems": 50, "maxAgeDays": 7, "maxBytesPerItem": 2048, "skipSensitive": false,
             "memoryOnly": true, "ignoredBundles": ["org.example.vault", 5, "org.example.safe"]})",
         [](auto& s) {
             // The unreadable element costs no protection: the built-in password managers join.
             s.clipboard.ignoredBundles = ClipPolicy::passwordManagers();
             // Only a damaged list is widened like this. A fully readable one is taken as it
             // stands, as the round trip of the custom record with its single entry shows.
             s.clipboard.ignoredBundles.insert({"org.example.vault", "org.example.safe"});
         },
         1},
        // Ignored applications that are no list at all keep the built-in ones, and count as one
        // unreadable value, so the file is copied aside before a change writes them over.
        {"clipboard",
         R"({"enabled": true, "maxItems": 50, "maxAgeDays": 7, "maxBytesPerItem": 2048, "skipSensitive": false,
             "memoryOnly": true, "ignoredBundles": "org.example.vault"})",
         [](auto& s) { s.clipboard.ignoredBundles = ClipPolicy::passwordManagers(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Json json = customSettings();
        json[c.key] = Json::parse(c.value);
        TarvelloSettings expected = customSettings();
        c.expect(expected);
        const SettingsReading reading = readSettings(json);
        // A lost element must leave the rest of the record alone, so the whole record is compared
        // and not just the damaged list.
        EXPECT_EQ(reading.settings, expected);
        EXPECT_EQ(reading.unreadable, c.unreadable);
        // The plain conversion has to agree with readSettings, although it cannot report the
        // count.
        EXPECT_EQ(decode(json), expected);
    }
    // The counterpart to the table: a record without damage must report nothing unreadable.
    EXPECT_EQ(readSettings(Json(customSettings())).unreadable, 0u);
}

TEST(TarvelloSettings, MissingKeysTakeTheirDefaults) {
    for (const char* key : {"roots", "snippets", "resultLimit", "hotKey"}) {
        Json json = customSettings();
        json.erase(key);
        const TarvelloSettings read = decode(json);
        // Inequality with the custom record shows that the erased field really changed, and the
        // script paths stand for the neighbours that must not.
        EXPECT_NE(read, customSettings()) << key;
        EXPECT_EQ(read.scriptPaths, customSettings().scriptPaths) << key;
    }
    Json json = customSettings();
    json.erase("roots");
    // A missing list means the default folders, not an empty list.
    EXPECT_EQ(decode(json).roots, TarvelloSettings().roots);
}

TEST(TarvelloSettings, ClipboardObjectIsReadByThePolicysOwnRules) {
    Json json = Json::object();
    json["clipboard"] = Json::object();
    // Two defaults meet here. Once a "clipboard" object exists, even an empty one, its gaps are
    // filled by the policy's own default with history on; only without the key does the settings'
    // default with history off apply.
    EXPECT_EQ(decode(json).clipboard, ClipPolicy()); // no "enabled" inside: history on
    EXPECT_TRUE(decode(json).clipboard.enabled);

    json["clipboard"] = Json::parse(R"({"enabled": false, "maxItems": "50"})");
    ClipPolicy expected;
    // The readable switch next to the bad count must be kept, or history would turn on for someone
    // who had it off.
    expected.enabled = false;
    EXPECT_EQ(decode(json).clipboard, expected); // the bad count alone falls back

    EXPECT_FALSE(decode(Json::object()).clipboard.enabled); // no "clipboard": the settings' default
}

TEST(TarvelloSettings, WebSearchMigrationAppendsMissingBuiltInsIgnoringCase) {
    // Stored before the version existed, with the user's own "G" search.
    Json json = Json::object();
    // There is no "webSearchesVersion" key, which is what makes the migration run.
    json["webSearches"] = Json::parse(R"([
        {"keyword": "G", "name": "My Google", "url": "https://google.example/?q={query}"},
        {"keyword": "notes", "name": "Notes", "url": "https://notes.example/?q={query}", "ask": false}
    ])");
    const TarvelloSettings read = decode(json);
    EXPECT_EQ(read.webSearchesVersion, 2);
    // The stored "G" already covers the built-in "g", so that one is not added. The other nine
    // follow the user's two entries in their built-in order, which makes eleven.
    EXPECT_EQ(keywordsOf(read.webSearches.toVector()),
              (std::vector<std::string>{"G", "notes", "ddg", "w", "maps", "yt", "gh", "scholar", "claude",
                                        "gpt", "ppl"}));
    // The user's own search under a built-in keyword is left as it is, not replaced.
    EXPECT_EQ(read.webSearches[0].name, "My Google");
    EXPECT_EQ(read.webSearches.back(), WebSearch::defaults().back());
}

TEST(TarvelloSettings, MigrationRunsOnlyForVersionOneOrBelow) {
    struct Case {
        const char* version; // JSON text, or nullptr for a missing key
        bool migrates;
    };
    // A version that cannot be read, such as the text "2" or null, is treated like a missing one
    // and migrates; the number 2 is the first that does not.
    for (const Case c : {Case{nullptr, true}, Case{"1", true}, Case{"0", true}, Case{"-3", true},
                         Case{"\"2\"", true}, Case{"null", true}, Case{"2", false}, Case{"7", false}}) {
        SCOPED_TRACE(c.version ? c.version : "(missing)");
        Json json = Json::object();
        // Starting from an empty list makes the outcome plain: either all the built-ins appear or
        // none. Leaving the key out would bring in the default searches and hide the difference.
        json["webSearches"] = Json::array();
        if (c.version) json["webSearchesVersion"] = Json::parse(c.version);
        const TarvelloSettings read = decode(json);
        EXPECT_EQ(read.webSearches.size(), c.migrates ? WebSearch::defaults().size() : 0u);
        if (c.migrates) {
            EXPECT_EQ(read.webSearchesVersion, 2);
        }
    }
    Json json = Json::object();
    json["webSearches"] = Json::array();
    json["webSearchesVersion"] = 7;
    EXPECT_EQ(decode(json).webSearchesVersion, 7); // a newer version is left as read
}

TEST(TarvelloSettings, ResultLimitIsReadUnclampedAndClampedOnlyOnRequest) {
    Json json = Json::object();
    json["resultLimit"] = 40;
    TarvelloSettings read = decode(json);
    // Reading keeps the out-of-range number, so a caller that needs a usable limit has to clamp it
    // first.
    EXPECT_EQ(read.resultLimit, 40);
    EXPECT_EQ(Json(read)["resultLimit"], 40); // encoding does not clamp either
    EXPECT_EQ(read.clamped().resultLimit, 15);
    EXPECT_EQ(read.resultLimit, 40);                    // clamped() leaves the record itself alone
    EXPECT_EQ(Json(read.clamped())["resultLimit"], 15); // the form the settings store writes
    // Unlike clamped(), which returns a changed copy, this alters the record in place.
    read.clamp();
    EXPECT_EQ(read.resultLimit, 15);

    // The range is 3 to 15 with both ends included: 3 and 15 stay, their outer neighbours are
    // pulled in (16 becomes 15), and a negative number becomes 3.
    for (const auto& [stored, clamped] : {std::pair{1, 3}, {3, 3}, {8, 8}, {15, 15}, {16, 15}, {-5, 3}}) {
        TarvelloSettings s;
        s.resultLimit = stored;
        s.clamp();
        EXPECT_EQ(s.resultLimit, clamped) << stored;
    }
}

TEST(TarvelloSettings, ReadingChecksKeysRootsAndClipboardLimits) {
    // A shortcut that is no key of the keyboard gives its slot's default, the other slot keeps its own.
    for (const auto& [name, key] : std::vector<std::pair<const char*, Json>>{
             {"every bit set", {{"keyCode", 4294967295u}, {"modifiers", 4294967295u}}},
             {"a key code no key has", {{"keyCode", 4000}, {"modifiers", 2048}}},
             {"an unknown modifier bit", {{"keyCode", 49}, {"modifiers", 2048 | 2}}},
         }) {
        Json json = {{"hotKey", key}, {"clipboardHotKey", {{"keyCode", 11}, {"modifiers", 4096}}}};
        const TarvelloSettings read = decode(json);
        EXPECT_EQ(read.hotKey, TarvelloSettings().hotKey) << name;
        EXPECT_EQ(read.clipboardHotKey, (TarvelloSettings::HotKey{11, 4096})) << name;
        // Swapping moves the bad shortcut to the other slot, which must then take its own default
        // and not that of the first.
        std::swap(json["hotKey"], json["clipboardHotKey"]);
        EXPECT_EQ(decode(json).clipboardHotKey, TarvelloSettings().clipboardHotKey) << name;
    }

    // Roots: resolved without following links, refused ones dropped.
    const std::string home = paths::homeFolder();
    const Json roots = {
        "~/../../etc", "/proc",     "/sys/fs",        "~/a\nb",      "~/e\x1b", "~/Projects/../Projects",
        "~/Projects",  "/dev/null", "~/Applications", "/srv//share/"};
    // Five of the ten roots remain. The ones under /proc, /sys and /dev and the two with control
    // characters are dropped; "~/Projects" appears twice because resolved roots are not merged.
    EXPECT_EQ(decode(Json{{"roots", roots}}).roots,
              (std::vector<std::string>{paths::standardize(home + "/../../etc"), "~/Projects", "~/Projects",
                                        "~/Applications", "/srv/share"}));

    // The clipboard limits come into the ranges the history can hold.
    const Json clipboard = {{"maxItems", 1e9}, {"maxAgeDays", -1}, {"maxBytesPerItem", 1e12}};
    const ClipPolicy policy = decode(Json{{"clipboard", clipboard}}).clipboard;
    EXPECT_EQ(policy.maxItems, 1000);
    EXPECT_EQ(policy.maxAgeDays, 1);
    // 16 * 1024 * 1024 is 16777216, the most bytes one item may be allowed.
    EXPECT_EQ(policy.maxBytesPerItem, 16 * 1024 * 1024);
}

TEST(TarvelloSettings, EqualityComparesEveryFieldInOrder) {
    TarvelloSettings a, b;
    EXPECT_EQ(a, b);
    b.roots = {"~/Documents",          "~/Desktop",     "~/Downloads", "/Applications",
               "/System/Applications", "~/Applications"};
    EXPECT_NE(a, b); // the same folders in another order
    // Resetting before each change leaves a single difference at a time, so each inequality proves
    // that its own field is compared.
    b = a;
    b.clipboard.ignoredBundles.insert("org.example.vault");
    EXPECT_NE(a, b);
    b = a;
    // The list is copied out, changed and assigned back; the copy in the other record must not
    // change along with it.
    std::vector<WebSearch> searches = b.webSearches.toVector();
    searches[0].ask = true;
    b.webSearches = std::move(searches);
    EXPECT_NE(a, b);
}

// The text the settings store keeps, written element by element, is the clamped record's
// document written whole: the same bytes at any depth, the same count of values.
TEST(TarvelloSettingsText, TheStoredTextIsTheClampedDocumentWrittenWhole) {
    // Gathers what a piecewise writer could treat differently from the library: limits that need
    // clamping, emptied lists, control characters, quotes, a backslash and bytes that are not
    // valid UTF-8.
    TarvelloSettings unusual = customSettings();
    unusual.resultLimit = 40;
    unusual.clipboard.maxItems = 1'000'000'000;
    unusual.snippets.push_back({uuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), "ctl\x01",
                                "line\nnext \"q\" \\", "broken \xff\xfe UTF-8, tab\t, grüße, 漢字"});
    // An emptied list has its own layout when indented, with no elements to put on lines.
    unusual.aliases.clear();
    unusual.fallbackKeywords.clear();
    const struct {
        const char* name;
        TarvelloSettings record;
    } cases[] = {{"defaults", TarvelloSettings()},
                 {"every field set", customSettings()},
                 {"unclamped limits, empty lists and unusual text", unusual}};
    for (const auto& c : cases) {
        for (unsigned indent : {0u, 2u, 6u}) {
            // Both buffers start with text, which shows that the writers append and that the
            // indent is passed in rather than taken from what is already there.
            std::string streamed = "  \"key\": ";
            const std::size_t values = appendStoredSettings(streamed, c.record, indent);
            std::string whole = "  \"key\": ";
            // The piecewise writer receives the record unclamped and must clamp by itself, so only
            // the reference is clamped here: a limit of 40 has to be written as 15 in both.
            const Json document = c.record.clamped();
            jsonvalues::appendIndented(whole, document, indent);
            EXPECT_EQ(streamed, whole) << c.name << ", indent " << indent;
            // The count must match the number of values in the whole document, as it is worked out
            // apart from the text.
            EXPECT_EQ(values, jsonvalues::elementsOf(document)) << c.name;
        }
    }
}

// A record read from its text, the long lists element by element, is the record read from its
// document, with the same count of what could not be read.
TEST(TarvelloSettingsText, ReadingTheTextGivesWhatReadingTheDocumentGives) {
    const std::string snippet =
        R"({"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","keyword":"sig","name":"Sig","text":"Best"})";
    const std::string alias =
        R"({"id":"11111111-2222-3333-4444-555555555555","keyword":"wk","target":"https://w.example"})";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty record", "{}"},
        {"readable lists", R"({"snippets":[)" + snippet + "," + snippet + R"(],"aliases":[)" + alias + "]}"},
        {"unreadable elements among readable ones",
         R"({"snippets":[5,)" + snippet + R"(,[1,[2]],{"keyword":"noid"},null,"x"],"aliases":[{},)" + alias +
             R"(],"roots":["~/a",3],"resultLimit":4})"},
        {"lists that are no arrays", R"({"snippets":{"a":)" + snippet + R"(},"aliases":"none"})"},
        {"null lists", R"({"snippets":null,"aliases":null})"},
        {"a list given twice: the last holds",
         R"({"snippets":[)" + snippet + R"(,1],"snippets":[2,)" + snippet + "," + snippet + "]}"},
        {"a list given twice, the last no array", R"({"snippets":[)" + snippet + R"(],"snippets":7})"},
        {"nested deep inside an element", R"({"snippets":[{"id":[[[{"a":[1]}]]]},)" + snippet + "]}"},
    };
    for (const auto& c : cases) {
        // The library's parser sets the standard, also for repeated keys, where the last value
        // holds. In that row each of the two lists has one bad element, and the count must be 1:
        // what the replaced list had counted is forgotten with it.
        const SettingsReading whole = readSettings(Json::parse(c.text));
        const SettingsReading streamed = readSettingsText(c.text);
        EXPECT_EQ(streamed.settings, whole.settings) << c.name;
        EXPECT_EQ(streamed.unreadable, whole.unreadable) << c.name;
    }
    // Text that is cut off or no JSON at all must give the same error type as a valid value of the
    // wrong kind, so callers need to catch only one.
    for (const char* text : {"[1]", "\"text\"", "{\"snippets\": [", "not JSON"})
        EXPECT_THROW(readSettingsText(text), TarvelloSettings::DecodeError) << text;
}

TEST(TarvelloSettingsHotKey, ReadsBothNumbersOrNothing) {
    EXPECT_EQ(Json::parse(R"({"keyCode": 49, "modifiers": 2048})").get<TarvelloSettings::HotKey>(),
              (TarvelloSettings::HotKey{49, 2048}));
    // The largest 32-bit number passes here because this conversion checks only the form; whether
    // such a key exists is judged when the whole record is read.
    EXPECT_EQ(Json::parse(R"({"keyCode": 4294967295, "modifiers": 0})").get<TarvelloSettings::HotKey>(),
              (TarvelloSettings::HotKey{4294967295u, 0}));
    // A number written with a fraction of zero counts as whole, unlike 49.5 below.
    EXPECT_EQ(Json::parse(R"({"keyCode": 49.0, "modifiers": 2048})").get<TarvelloSettings::HotKey>(),
              (TarvelloSettings::HotKey{49, 2048}));
    // Half a shortcut is never filled up with a default: one missing or bad number fails the whole
    // pair. The kind of exception is left open, since the record's reader turns the failure into a
    // fallback.
    for (const char* bad :
         {R"({"keyCode": 49})", R"({"modifiers": 2048})", R"({"keyCode": "49", "modifiers": 0})",
          R"({"keyCode": 49.5, "modifiers": 0})", R"({"keyCode": 49, "modifiers": -1})", "[49, 2048]"})
        EXPECT_ANY_THROW(Json::parse(bad).get<TarvelloSettings::HotKey>()) << bad;
}

} // namespace
} // namespace tarvello
