/*
 * Checks the rules that decide what the clipboard history may record: default limits, the matching
 * of application names and type markers, and the JSON form of these settings. Expected policies
 * are built by setting fields on a default object and are then compared as a whole with what JSON
 * text turns into. Reading forgives a bad value key by key and clamps numbers, while a document
 * that is no object throws.
 */
#include "Clipboard/ClipPolicy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvello {
namespace {

using Json = nlohmann::json;

// Parsing and conversion both report failure by throwing, so malformed text would throw before the
// reading of the policy even starts.
ClipPolicy read(const char* text) {
    return Json::parse(text).get<ClipPolicy>();
}

TEST(ClipPolicy, DefaultsRecordWithTheBuiltInLimits) {
    const ClipPolicy policy;
    EXPECT_TRUE(policy.enabled);
    EXPECT_EQ(policy.maxItems, 200);
    EXPECT_EQ(policy.maxAgeDays, 30);
    EXPECT_EQ(policy.maxBytesPerItem, 100000);
    EXPECT_TRUE(policy.skipSensitive);
    EXPECT_FALSE(policy.memoryOnly);
    EXPECT_EQ(policy.ignoredBundles, ClipPolicy::passwordManagers());
    // The twelve specified identifiers plus fifteen Linux desktop-file ids and window classes.
    EXPECT_EQ(ClipPolicy::passwordManagers().size(), 27u);
    EXPECT_TRUE(ClipPolicy::passwordManagers().count("org.keepassxc.keepassxc"));
    EXPECT_TRUE(ClipPolicy::passwordManagers().count("keepassxc"));
    EXPECT_EQ(ClipPolicy::ignoredTypes().size(), 8u);
    EXPECT_TRUE(ClipPolicy::ignoredTypes().count("org.nspasteboard.ConcealedType"));
    EXPECT_TRUE(ClipPolicy::ignoredTypes().count("x-kde-passwordManagerHint"));
}

TEST(ClipPolicy, IgnoresPasswordManagersByAnyOfTheirIdentifiersIgnoringCase) {
    const ClipPolicy policy;
    for (const char* bundle :
         {"com.1password.1password", "COM.1PASSWORD.1PASSWORD", "org.keepassxc.KeePassXC", "KeePassXC",
          "keepassxc_keepassxc", "1Password", "Bitwarden", "com.bitwarden.desktop", "bitwarden_bitwarden",
          "Enpass", "NordPass", "org.gnome.seahorse.Application", "Seahorse", "org.kde.kwalletmanager5",
          "kwalletmanager5"})
        EXPECT_TRUE(policy.ignoresBundle(bundle)) << bundle;
    // The whole name has to match: "keepass" is the start of a listed name and "1password7" runs
    // on past another, yet neither counts.
    for (const char* bundle : {"org.gnome.TextEditor", "firefox", "keepass", "1password7", ""})
        EXPECT_FALSE(policy.ignoresBundle(bundle)) << bundle;

    // Ignoring rests on the list in the policy alone; once it is emptied, the built-in names have
    // no hidden effect.
    ClipPolicy none;
    none.ignoredBundles.clear();
    EXPECT_FALSE(none.ignoresBundle("keepassxc"));
}

// One application goes by several names; any of them on the list ignores it.
TEST(ClipPolicy, IgnoresAnApplicationWhenAnyOfItsNamesIsIgnored) {
    const ClipPolicy policy;
    const struct {
        const char* name;
        std::vector<std::string> names;
        bool ignored;
    } cases[] = {
        {"a launcher's desktop id, then the window class",
         {"appimagekit_4f2a9c-KeePassXC", "keepassxc-bin", "Keepassxc", "AppRun"},
         true},
        {"the executable only", {"appimagekit_4f2a9c-KeePassXC", "vault", "Vault", "keepassxc"}, true},
        {"the identifier itself", {"org.keepassxc.KeePassXC"}, true},
        {"no name on the list", {"appimagekit_77aa-Notes", "notes", "Notes", "AppRun"}, false},
        {"no names at all", {}, false},
    };
    // One listed name is enough wherever it stands: in the first case "Keepassxc" comes third and
    // equals "keepassxc" once case is ignored. Without names there is nothing to match, so the
    // answer is false.
    for (const auto& c : cases)
        EXPECT_EQ(policy.ignoresAnyOf(c.names), c.ignored) << c.name;

    ClipPolicy none;
    none.ignoredBundles.clear();
    EXPECT_FALSE(none.ignoresAnyOf({"appimagekit_4f2a9c-KeePassXC", "Keepassxc"}));
}

// Unlike application names, type names are compared with their case. A single marker among
// ordinary types is enough.
TEST(ClipPolicy, PrivateMarkersMatchExactly) {
    EXPECT_TRUE(ClipPolicy::marksPrivate({"text/plain", "x-kde-passwordManagerHint"}));
    EXPECT_TRUE(ClipPolicy::marksPrivate({"org.nspasteboard.ConcealedType"}));
    EXPECT_TRUE(ClipPolicy::marksPrivate({"Pasteboard generator type"}));
    EXPECT_FALSE(ClipPolicy::marksPrivate({"org.nspasteboard.concealedtype"}));
    EXPECT_FALSE(ClipPolicy::marksPrivate({"X-KDE-PASSWORDMANAGERHINT", "text/plain;charset=utf-8"}));
    EXPECT_FALSE(ClipPolicy::marksPrivate({}));
}

TEST(ClipPolicy, EachKeyIsReadOnItsOwn) {
    EXPECT_EQ(read("{}"), ClipPolicy());

    ClipPolicy expected;
    expected.maxItems = 50;
    EXPECT_EQ(read(R"({"maxItems": 50})"), expected);

    struct Case {
        const char* json;
        ClipPolicy expected;
    };
    ClipPolicy off;
    off.enabled = false;
    ClipPolicy noBundles;
    noBundles.ignoredBundles.clear();
    ClipPolicy oneBundle;
    oneBundle.ignoredBundles = {"org.example.vault"};
    // Expected for a list with a non-text element: the usable text "a" joins the built-in names
    // instead of replacing them, so password managers stay ignored.
    ClipPolicy bundleA;
    bundleA.ignoredBundles = ClipPolicy::passwordManagers();
    bundleA.ignoredBundles.insert("a");
    // An empty list is a valid choice and is kept, whereas null counts as a bad value and brings
    // back the default list. [5] holds no text, so adding the built-in names to nothing gives just
    // the default. The repeated identifier collapses to one entry.
    for (const auto& c : std::vector<Case>{
             {R"({"enabled": "no"})", ClipPolicy()}, // a text for a Boolean: the default (on)
             {R"({"enabled": false})", off},
             {R"({"maxItems": "50"})", ClipPolicy()}, // a text for a number: the default
             {R"({"maxItems": null})", ClipPolicy()},
             {R"({"ignoredBundles": []})", noBundles}, // nothing ignored
             {R"({"ignoredBundles": null})", ClipPolicy()},
             // An element that is no text: the texts with the built-in password managers.
             {R"({"ignoredBundles": ["a", 1]})", bundleA},
             {R"({"ignoredBundles": [5]})", ClipPolicy()},
             {R"({"ignoredBundles": ["org.example.vault", "org.example.vault"]})", oneBundle},
             {R"({"unknown": 1})", ClipPolicy()},
         }) {
        EXPECT_EQ(read(c.json), c.expected) << c.json;
    }
    // Valid JSON of the wrong shape is refused outright; falling back to defaults applies to
    // values inside an object.
    EXPECT_ANY_THROW(read("[]"));
    EXPECT_ANY_THROW(read("true"));
}

TEST(ClipPolicy, WritesAllSevenKeysAndReadsBackEqual) {
    ClipPolicy policy;
    policy.enabled = false;
    policy.maxItems = 20;
    policy.maxAgeDays = 365;
    policy.maxBytesPerItem = 1;
    policy.skipSensitive = false;
    policy.memoryOnly = true;
    policy.ignoredBundles = {"b.example", "a.example"};
    const Json json = policy;
    EXPECT_EQ(json.size(), 7u);
    EXPECT_TRUE(json["ignoredBundles"].is_array());
    // The names went in as b, a and come out sorted.
    EXPECT_EQ(json["ignoredBundles"].dump(), R"(["a.example","b.example"])");
    ClipPolicy noBundles;
    noBundles.ignoredBundles.clear();
    // An empty list must be written as [] and not left out, since a missing key reads back as the
    // built-in password managers.
    EXPECT_EQ(Json(noBundles)["ignoredBundles"].dump(), "[]");
    EXPECT_EQ(json.get<ClipPolicy>(), policy);
    EXPECT_EQ(Json(ClipPolicy()).get<ClipPolicy>(), ClipPolicy());
}

TEST(ClipPolicy, LimitsAreClampedToTheRangesTheHistoryCanHold) {
    struct Case {
        const char* json;
        std::int64_t maxItems, maxAgeDays, maxBytesPerItem;
    };
    constexpr std::int64_t mib16 = 16 * 1024 * 1024;
    // Numbers out of range move to the nearest bound instead of falling back to the default: 19
    // items become 20, 366 days become 365. Exponent forms such as 1e9 are accepted too. The last
    // case leaves out maxBytesPerItem, so that field keeps its default while the others are
    // clamped.
    for (const Case& c : std::vector<Case>{
             {R"({"maxItems": 1e9, "maxAgeDays": 1e8, "maxBytesPerItem": 1e12})", 1000, 365, mib16},
             {R"({"maxItems": -1, "maxAgeDays": -1, "maxBytesPerItem": -1})", 20, 1, 0},
             {R"({"maxItems": 19, "maxAgeDays": 0, "maxBytesPerItem": 16777217})", 20, 1, mib16},
             {R"({"maxItems": 20, "maxAgeDays": 1, "maxBytesPerItem": 0})", 20, 1, 0},
             {R"({"maxItems": 1000, "maxAgeDays": 365, "maxBytesPerItem": 16777216})", 1000, 365, mib16},
             {R"({"maxItems": 1001, "maxAgeDays": 366})", 1000, 365, ClipPolicy().maxBytesPerItem},
         }) {
        const ClipPolicy policy = read(c.json);
        EXPECT_EQ(policy.maxItems, c.maxItems) << c.json;
        EXPECT_EQ(policy.maxAgeDays, c.maxAgeDays) << c.json;
        EXPECT_EQ(policy.maxBytesPerItem, c.maxBytesPerItem) << c.json;
    }
}

TEST(ClipPolicy, BundleListsInAnotherOrderAreEqual) {
    EXPECT_EQ(read(R"({"ignoredBundles": ["a", "b"]})"), read(R"({"ignoredBundles": ["b", "a"]})"));
}

} // namespace
} // namespace tarvello
