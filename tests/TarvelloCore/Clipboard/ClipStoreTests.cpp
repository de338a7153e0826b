/*
 * Tests how the clipboard history takes in copies, drops old ones, searches and saves itself. A
 * copy passes the policy checks, is matched against the stored texts, and then goes to the top as
 * a new or a moved item; adding a new one also prunes the list, which spares pinned items. Tests
 * read results by position, and several fill the list directly to reach states that recording
 * would refuse. Saving has to respect what the reader accepts, so the size and value limits are
 * checked by writing and loading again.
 */
#include "Clipboard/ClipStore.h"

#include "Clipboard/ClipHistoryFile.h"
#include "Support/FileIO.h"
#include "Support/RandomSource.h"
#include "TarvelloCore/Index/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvello {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of RecordOutcome and outside the unnamed one. It lets a failed comparison show the outcome with
// its reason.
inline void PrintTo(const RecordOutcome& outcome, std::ostream* os) {
    switch (outcome.kind) {
    case RecordOutcome::Kind::skipped:
        *os << "skipped(\"" << outcome.reason << "\")";
        break;
    case RecordOutcome::Kind::added:
        *os << "added";
        break;
    case RecordOutcome::Kind::movedToTop:
        *os << "movedToTop";
        break;
    }
}

namespace {

// In seconds, the unit that Date::adding takes.
constexpr double day = 86400;

// GoogleTest builds a new fixture for each test, so each starts with an empty store, the default
// policy and the random source at the same seed, which makes the generated ids repeatable.
class ClipStoreTests : public ::testing::Test {
  protected:
    // Uses the fixture's policy as it stands at the call, so a test sets its limits first. Without
    // a time the copy is dated start, which gives several copies in a row the same date.
    RecordOutcome record(const std::string& text, std::optional<std::string> bundle = std::nullopt,
                         std::vector<std::string> types = {}, std::optional<Date> now = std::nullopt) {
        return store.record(text, bundle, types, now.value_or(start), policy, random);
    }

    // Texts in stored order, top first. The static overload does the same for search results,
    // where the order is the ranking.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ClipItem& item : store.items)
            out.push_back(item.text);
        return out;
    }

    static std::vector<std::string> texts(const std::vector<ClipItem>& items) {
        std::vector<std::string> out;
        for (const ClipItem& item : items)
            out.push_back(item.text);
        return out;
    }

    // Makes an item without storing it. Putting it into store.items by hand skips the checks, the
    // duplicate search and the pruning of record, so a test can set up old or oversized histories.
    ClipItem item(const std::string& text, Date date, bool pinned = false) {
        return ClipItem{Uuid::random(random), text, date, std::nullopt, pinned};
    }

    // A fixed moment serves as the present, so ages and cut-offs do not depend on the clock.
    const Date start{1'700'000'000};
    SeededRandomSource random{42};
    ClipPolicy policy;
    ClipStore store;
};

TEST_F(ClipStoreTests, PolicyDecisionsInOrderWithTheirReasons) {
    // Twelve bytes in all, which is over the five-byte limit of tiny, so the same text can meet
    // both the size check and the secret check.
    const std::string secret = std::string("Blue7") + "&" + "Kite42";
    struct Case {
        const char* label;
        ClipPolicy policy;
        std::string text;
        std::optional<std::string> bundle;
        std::vector<std::string> types;
        RecordOutcome expected;
    };
    ClipPolicy off;
    off.enabled = false;
    ClipPolicy tiny;
    tiny.maxBytesPerItem = 5;
    ClipPolicy trusting;
    trusting.skipSensitive = false;
    ClipPolicy noBundles;
    noBundles.ignoredBundles.clear();
    const ClipPolicy standard;
    const std::vector<std::string> concealed{"text/plain", "org.nspasteboard.ConcealedType"};
    const std::vector<std::string> kdeHint{"text/plain", "x-kde-passwordManagerHint"};

    // Several inputs break more than one rule, and the expected reason shows which check comes
    // first: history off, then ignored application, then private marker; empty before size; size
    // before secret. The blank text is ten bytes, too many for tiny, but is reported as empty.
    // Three accented letters take six UTF-8 bytes and so exceed a limit of five.
    const std::vector<Case> cases{
        {"history off wins over everything", off, secret, "keepassxc", concealed,
         RecordOutcome::skipped("history is off")},
        {"history off, plain text", off, "hello", std::nullopt, {}, RecordOutcome::skipped("history is off")},
        {"ignored application before private marker", standard, "hello", "com.1password.1password", concealed,
         RecordOutcome::skipped("password manager")},
        {"ignored application in another case",
         standard,
         "hello",
         "COM.1PASSWORD.1PASSWORD",
         {},
         RecordOutcome::skipped("password manager")},
        {"Linux desktop id",
         standard,
         "hello",
         "org.keepassxc.KeePassXC",
         {},
         RecordOutcome::skipped("password manager")},
        {"Linux window class",
         standard,
         "hello",
         "Bitwarden",
         {},
         RecordOutcome::skipped("password manager")},
        {"empty ignore list", noBundles, "hello", "keepassxc", {}, RecordOutcome::added()},
        {"concealed marker", standard, "hello", "org.gnome.TextEditor", concealed,
         RecordOutcome::skipped("marked private by the app")},
        {"KDE password-manager hint", standard, "hello", std::nullopt, kdeHint,
         RecordOutcome::skipped("marked private by the app")},
        {"marker compared exactly",
         standard,
         "hello",
         std::nullopt,
         {"org.nspasteboard.concealedtype"},
         RecordOutcome::added()},
        {"empty before too large",
         tiny,
         " \n\t \n\t \r\n ",
         std::nullopt,
         {},
         RecordOutcome::skipped("empty")},
        {"nothing at all", standard, "", std::nullopt, {}, RecordOutcome::skipped("empty")},
        {"exactly the byte limit", tiny, "abcde", std::nullopt, {}, RecordOutcome::added()},
        {"one byte over", tiny, "abcdef", std::nullopt, {}, RecordOutcome::skipped("too large")},
        {"limit counts UTF-8 bytes",
         tiny,
         "\xC3\xA9\xC3\xA9\xC3\xA9",
         std::nullopt,
         {},
         RecordOutcome::skipped("too large")},
        {"too large before secret", tiny, secret, std::nullopt, {}, RecordOutcome::skipped("too large")},
        {"secret", standard, secret, std::nullopt, {}, RecordOutcome::skipped("looks like a secret")},
        {"secret with trailing line break",
         standard,
         "482913\n",
         std::nullopt,
         {},
         RecordOutcome::skipped("looks like a secret")},
        {"secret kept when not skipping", trusting, secret, std::nullopt, {}, RecordOutcome::added()},
    };
    for (const Case& c : cases) {
        ClipStore fresh;
        // An item is already present, so a skipped copy that still changed the list would show up
        // in the comparison with before.
        fresh.items.push_back(item("existing", start));
        const ClipStore before = fresh;
        const RecordOutcome outcome = fresh.record(c.text, c.bundle, c.types, start, c.policy, random);
        EXPECT_EQ(outcome, c.expected) << c.label;
        if (outcome.kind == RecordOutcome::Kind::skipped) {
            EXPECT_EQ(fresh, before) << c.label;
            EXPECT_FALSE(outcome.changedHistory());
        } else {
            // ASSERT leaves the test on a wrong size, because the lines below index into the list.
            ASSERT_EQ(fresh.items.size(), 2u) << c.label;
            EXPECT_EQ(fresh.items[0].text, c.text) << c.label;
            EXPECT_EQ(fresh.items[0].sourceBundle, c.bundle) << c.label;
            EXPECT_TRUE(outcome.changedHistory());
        }
    }
}

TEST_F(ClipStoreTests, RepeatedTextMovesToTopKeepingIdentity) {
    EXPECT_EQ(record("first", "org.gnome.TextEditor"), RecordOutcome::added());
    EXPECT_EQ(record("second", std::nullopt, {}, start.adding(10)), RecordOutcome::added());
    // New items go on top, so "first" is now at index 1.
    store.setPinned(store.items[1].id, true);
    // Copied by value: the next record reorders the list, and a reference to this place would then
    // show another item.
    const ClipItem before = store.items[1];

    // A repeat renews the date alone. The id, the pin and the original source stay, so "firefox"
    // does not replace the first source.
    EXPECT_EQ(record("first", "firefox", {}, start.adding(20)), RecordOutcome::movedToTop());
    ASSERT_EQ(texts(), (std::vector<std::string>{"first", "second"}));
    const ClipItem& moved = store.items[0];
    EXPECT_EQ(moved.id, before.id);
    EXPECT_TRUE(moved.pinned);
    EXPECT_EQ(moved.sourceBundle, std::optional<std::string>("org.gnome.TextEditor"));
    EXPECT_EQ(moved.date, start.adding(20));
}

// Texts count as the same when they are canonically equivalent in Unicode, while case and outer
// spaces still tell them apart. Eight copies therefore leave six items. The bytes stored first
// survive a repeat in another form, which is why the final list holds the Kelvin sign and not "K".
TEST_F(ClipStoreTests, TextsAreComparedExactlyButCanonically) {
    EXPECT_EQ(record("hello"), RecordOutcome::added());
    EXPECT_EQ(record(" hello"), RecordOutcome::added()); // leading space: another item
    EXPECT_EQ(record("hello "), RecordOutcome::added());
    EXPECT_EQ(record("Hello"), RecordOutcome::added());
    EXPECT_EQ(record("caf\xC3\xA9"), RecordOutcome::added());       // é precomposed
    EXPECT_EQ(record("cafe\xCC\x81"), RecordOutcome::movedToTop()); // e + combining acute
    EXPECT_EQ(store.items[0].text, "caf\xC3\xA9");                  // the stored text stays as it was
    EXPECT_EQ(record("\xE2\x84\xAA"), RecordOutcome::added());      // Kelvin sign…
    EXPECT_EQ(record("K"), RecordOutcome::movedToTop());            // …is canonically "K"
    EXPECT_EQ(texts(), (std::vector<std::string>{"\xE2\x84\xAA", "caf\xC3\xA9", "Hello", "hello ", " hello",
                                                 "hello"}));
}

TEST_F(ClipStoreTests, PruningKeepsTheNewestAndEveryPinnedItem) {
    store.items.push_back(item("pinned long ago", start.adding(-400 * day), true));
    // One more than the default limit of 200, so the last copy pushes out just "copy 0". Index 199
    // then holds "copy 1", and the pinned item below it uses up no place.
    for (int i = 0; i < 201; ++i)
        ASSERT_EQ(record("copy " + std::to_string(i), std::nullopt, {}, start.adding(i)),
                  RecordOutcome::added());
    ASSERT_EQ(store.items.size(), 201u); // 200 unpinned and the pinned one
    EXPECT_EQ(store.items.front().text, "copy 200");
    EXPECT_EQ(store.items[199].text, "copy 1");
    EXPECT_EQ(store.items.back().text, "pinned long ago");

    // A repeat does not prune, even under a smaller limit; the next new item does.
    policy.maxItems = 3;
    // Three is below the minimum that reading from JSON enforces, but a value set directly on the
    // field is used as it stands.
    EXPECT_EQ(record("copy 5", std::nullopt, {}, start.adding(300)), RecordOutcome::movedToTop());
    EXPECT_EQ(store.items.size(), 201u);
    // The new item takes the first of three unpinned places, followed by the moved "copy 5" and
    // "copy 200"; the other 198 unpinned copies go.
    EXPECT_EQ(record("fresh", std::nullopt, {}, start.adding(301)), RecordOutcome::added());
    EXPECT_EQ(texts(), (std::vector<std::string>{"fresh", "copy 5", "copy 200", "pinned long ago"}));
}

TEST_F(ClipStoreTests, PruningByAgeUsesAStrictCutOff) {
    policy.maxAgeDays = 2;
    // An item exactly two days (172,800 seconds) old stays and one a second older goes. The pinned
    // item is ninety days old and stays regardless.
    store.items = {item("edge", start.adding(-2 * day)), item("old", start.adding(-2 * day - 1)),
                   item("old pinned", start.adding(-90 * day), true), item("older", start.adding(-3 * day))};
    store.prune(start, policy);
    EXPECT_EQ(texts(), (std::vector<std::string>{"edge", "old pinned"}));
}

TEST_F(ClipStoreTests, ZeroItemsKeepsOnlyPinned) {
    policy.maxItems = 0;
    store.items = {item("pinned", start.adding(-1), true), item("earlier", start.adding(-2))};
    // The outcome says what record did, not that the item is still there. A caller must not take
    // items[0] for the new copy just because the outcome is added.
    EXPECT_EQ(record("new"), RecordOutcome::added()); // added, then pruned away at once
    EXPECT_EQ(texts(), (std::vector<std::string>{"pinned"}));
}

TEST_F(ClipStoreTests, PruningCountsUnpinnedItemsFromTheTop) {
    policy.maxItems = 2;
    // a and b fill the two places. p1 is not counted, and p2 stays though it lies below c, so
    // pruning has to go through the whole list rather than chop off its tail.
    store.items = {item("a", start), item("p1", start, true), item("b", start),
                   item("c", start), item("p2", start, true), item("d", start)};
    store.prune(start, policy);
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "p1", "b", "p2"}));
}

TEST_F(ClipStoreTests, TheHistoryNeverGrowsPastWhatItsFileMayHold) {
    // Each copy takes about 1 KB of the file (a control character is written as six bytes);
    // the file may hold 4 KB. The limits of the policy alone would keep every copy.
    policy.maxItems = 1000;
    store.fileLimit = 4000;
    // The text of one copy takes 1 + 700 + 40 * 6 = 941 bytes once written. Three copies and the
    // 507-byte pinned text make 3330, which leaves room for the other fields under 4000; a fourth
    // copy would make 4271 and cannot fit.
    auto copy = [](int i) { return std::to_string(i) + std::string(700, 'x') + std::string(40, '\x01'); };
    store.items.push_back(item("pinned " + std::string(500, 'p'), start.adding(-day), true));
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(record(copy(i), std::nullopt, {}, start.adding(i)), RecordOutcome::added()) << i;
        // Checked after each copy, since record has to make the room within the same call.
        EXPECT_LE(ClipHistoryFile::encode(store.items).size(), store.fileLimit) << i;
    }
    // The oldest unpinned copies made room; the pinned item and the newest copies stay.
    const std::vector<std::string> kept = texts();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0], copy(7));
    EXPECT_EQ(kept[1], copy(6));
    EXPECT_EQ(kept[2], copy(5));
    EXPECT_EQ(kept[3].substr(0, 7), "pinned ");

    // A history that fits is written, and read back whole.
    testing::TempFolder folder;
    const std::string path = folder.file("clips.json");
    store.write(path, policy);
    EXPECT_EQ(ClipStore::load(path, start).items, store.items);

    // When the pinned items and the new copy alone would not fit, the copy is not recorded.
    store.items.insert(store.items.begin(), item("pinned " + std::string(2500, 'q'), start, true));
    // The large item went in by hand, so the history is over its limit at this point. The pinned
    // texts take 507 + 2507 bytes and the new one 1009, together 4023, so dropping the unpinned
    // copies would not make enough room. The refusal must then leave those copies in place.
    const ClipStore before = store;
    EXPECT_EQ(record("one more " + std::string(1000, 'y'), std::nullopt, {}, start.adding(9)),
              RecordOutcome::skipped(RecordOutcome::historyFull));
    EXPECT_EQ(store, before);
    // A copy small enough to fit beside them still goes in, pushing out unpinned ones.
    EXPECT_EQ(record("short", std::nullopt, {}, start.adding(10)), RecordOutcome::added());
    EXPECT_EQ(store.items.front().text, "short");
    EXPECT_LE(ClipHistoryFile::encode(store.items).size(), store.fileLimit);

    // A history over its limit is never written: the file the next start reads stays.
    store.items.push_back(item(std::string(5000, 'z'), start.adding(-2 * day)));
    // The new text alone is 5000 bytes against a limit of 4000. The load that follows still finds
    // the four items saved earlier.
    EXPECT_THROW(store.write(path, policy), ClipStore::WriteError);
    EXPECT_EQ(ClipStore::load(path, start).items.size(), 4u);
}

// The reader takes at most maxFileValues JSON values: two for the file, five an item and
// one more for an item with a source. The program never writes a history its reader refuses.
TEST_F(ClipStoreTests, AHistoryAtTheReadersValueLimitIsWrittenSoThatItReadsBack) {
    // 3 * 6 + 199,996 * 5 and the 2 of the empty file make exactly 1,000,000 values. The assertion
    // below ties these counts to the constants of the store, so a changed constant fails there and
    // not in a later, less clear check.
    constexpr std::size_t withSource = 3, withoutSource = 199'996;
    ASSERT_EQ(ClipHistoryFile::emptyFileValues + 6 * withSource + 5 * withoutSource,
              ClipStore::maxFileValues);
    // The items are pinned and placed by hand: the policy's item limit does not count pinned
    // items, and none of them may be dropped to make room.
    for (std::size_t i = 0; i < withSource + withoutSource; ++i)
        store.items.push_back(
            ClipItem{Uuid::random(random), "pinned " + std::to_string(i), start.adding(-day),
                     i < withSource ? std::optional<std::string>("firefox") : std::nullopt, true});
    testing::TempFolder folder;
    const std::string path = folder.file(ClipStore::fileName);
    // Writes the current history, loads it and returns what came back. A refused file is moved
    // away from its path, so its presence after the load is checked as well as the items.
    const auto readBack = [&] {
        store.write(path, policy);
        const ClipStore loaded = ClipStore::load(path, start);
        EXPECT_TRUE(fileio::exists(path)) << "the file was set aside";
        return loaded.items;
    };

    // Pinned items fill the file: one more copy, with or without a source, is not recorded.
    const ClipStore full = store;
    // A copy with a source needs six values and one without needs five. With none left and nothing
    // unpinned to drop, both are turned away.
    EXPECT_EQ(record("one more", std::string("org.gnome.TextEditor")),
              RecordOutcome::skipped(RecordOutcome::historyFull));
    EXPECT_EQ(record("one more"), RecordOutcome::skipped(RecordOutcome::historyFull));
    EXPECT_EQ(store, full);
    EXPECT_EQ(readBack(), store.items);

    // With an unpinned item among them, a new copy takes its place.
    store.items.back().pinned = false;
    // The last item has no source, so dropping it frees five values, just what a new copy without
    // a source needs. Its id is saved because the item itself will be gone.
    const Uuid oldest = store.items.back().id;
    EXPECT_EQ(record("one more"), RecordOutcome::added());
    EXPECT_EQ(store.items.size(), withSource + withoutSource);
    EXPECT_EQ(store.items.front().text, "one more");
    EXPECT_NE(store.items.back().id, oldest);
    EXPECT_EQ(readBack(), store.items);

    // A history over the limit, made in memory, is never written: the file the next start reads stays.
    store.items.push_back(item("past the limit", start));
    // The extra item goes five values past the limit. Taking it off again brings the list back to
    // what was last saved, so the file can be compared with it.
    EXPECT_THROW(store.write(path, policy), ClipStore::WriteError);
    store.items.pop_back();
    EXPECT_EQ(ClipStore::load(path, start).items, store.items);
}

// The copy a pending save writes is brought up to date with each recorded copy: it ends equal
// to the history, and a text it holds already is kept where it is rather than copied again.
TEST_F(ClipStoreTests, ACopyCatchesUpKeepingTheTextsItHolds) {
    // Texts this long lie in allocated memory, and moving such a string keeps its address. A short
    // one may sit inside the string object, where a move changes the address, and the pointer
    // check below would then prove nothing.
    const std::string long1(1000, 'a'), long2(1000, 'b'), long3(1000, 'c');
    record(long1);
    record(long2);
    store.items.push_back(item("pinned", start.adding(-day), true));
    ClipStore copy;
    copy.catchUpWith(store);
    EXPECT_EQ(copy, store);
    const char* held = copy.items[1].text.data(); // long1

    record(long3, std::string("firefox"), {}, start.adding(1));
    record(long1, std::nullopt, {}, start.adding(2)); // moved to the top, newer date
    store.setPinned(store.items.back().id, false);
    // The list is now long1, long3, long2 and the item no longer pinned, so one call has to handle
    // a new item, a changed order, a newer date and a changed pin.
    copy.catchUpWith(store);
    EXPECT_EQ(copy, store);
    EXPECT_EQ(copy.items[0].text.data(), held) << "the text held was copied again";

    // An item whose id stays but whose text differs (a hand-made file) takes the new text.
    store.items[1].text = std::string(1000, 'x');
    // Shares its id with the top item but not its text, so matching by id alone would give one of
    // the two the wrong text.
    const ClipItem twin{store.items[0].id, "same id", start, std::nullopt, false};
    store.items.push_back(twin);
    copy.catchUpWith(store);
    EXPECT_EQ(copy, store);

    store.clear(true);
    copy.catchUpWith(store);
    EXPECT_TRUE(copy.items.empty());
}

TEST_F(ClipStoreTests, ClearPinAndRemove) {
    store.items = {item("a", start), item("b", start, true), item("c", start), item("d", start, true)};
    const ClipStore full = store;

    // The flag says whether pinned items go as well: false keeps b and d, true empties the list.
    store.clear(false);
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "d"}));
    store = full;
    store.clear(true);
    EXPECT_TRUE(store.items.empty());

    store = full;
    // Changing a pin does not reorder the list, so the indexes below still point at the same
    // items.
    store.setPinned(store.items[0].id, true);
    store.setPinned(store.items[1].id, false);
    store.setPinned(Uuid{}, true); // unknown: nothing changes
    EXPECT_TRUE(store.items[0].pinned);
    EXPECT_FALSE(store.items[1].pinned);
    EXPECT_FALSE(store.items[2].pinned);

    // Items a and c get the same id; remove takes out both and does not stop at the first match.
    const Uuid shared = store.items[2].id;
    store.items[0].id = shared;
    store.remove(shared);
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "d"}));
    store.remove(Uuid{});
    EXPECT_EQ(store.items.size(), 2u);
}

TEST_F(ClipStoreTests, SearchFindsEveryWordInAnyOrderAndCase) {
    store.items = {item("the BAR of foo", start), item("foo only", start), item("Foobar", start)};
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // An earlier match ranks higher: "bar" starts at 3 in "Foobar" and at 4 in "the BAR of foo",
    // so the item stored last comes first. A query of blanks has no words and returns the list in
    // stored order.
    for (const Case& c : std::vector<Case>{
             {"Foo bar", {"Foobar", "the BAR of foo"}}, // both words inside one word count
             {"foo baz", {}},
             {"BAR", {"Foobar", "the BAR of foo"}},
             {"  \t ", {"the BAR of foo", "foo only", "Foobar"}},
             {"of  foo", {"the BAR of foo"}},
         })
        EXPECT_EQ(texts(store.search(c.query, ClipKind::all, 10)), c.expected) << c.query;
}

TEST_F(ClipStoreTests, SearchRanksPinnedThenPositionThenLengthThenDate) {
    store.items = {item("final report", start), item("report notes", start),
                   item("a very long text that mentions the report somewhere", start.adding(-1e6)),
                   item("an old pinned report", start.adding(-1e8), true)};
    // The word starts at 0, 6 and 35 in the three unpinned texts, which gives their order. The pin
    // outweighs position and age: that item matches at 14 and is the oldest, yet leads.
    EXPECT_EQ(texts(store.search("report", ClipKind::all, 10)),
              (std::vector<std::string>{"an old pinned report", "report notes", "final report",
                                        "a very long text that mentions the report somewhere"}));
    // The limit cuts the ranked result and not the stored list, or the pinned item in last place
    // would be missed.
    EXPECT_EQ(texts(store.search("report", ClipKind::all, 2)),
              (std::vector<std::string>{"an old pinned report", "report notes"}));
    EXPECT_TRUE(store.search("report", ClipKind::all, 0).empty());
    EXPECT_TRUE(store.search("", ClipKind::all, 0).empty());

    // Without words: pinned first, then stored order.
    EXPECT_EQ(texts(store.search("", ClipKind::all, 3)),
              (std::vector<std::string>{"an old pinned report", "final report", "report notes"}));

    // The same text position and length: the later copy first; equal scores keep stored order.
    store.items = {item("x report", start), item("y report", start.adding(day)), item("z report", start)};
    // All three match at 2 and are eight characters long, so the date decides first. The tie
    // between x and z needs a ranking that is stable.
    EXPECT_EQ(texts(store.search("report", ClipKind::all, 10)),
              (std::vector<std::string>{"y report", "x report", "z report"}));
}

TEST_F(ClipStoreTests, SearchPositionsCountUtf16UnitsAndMatchWholeCharacters) {
    // "😀" is two UTF-16 units and "é" one: both lines have eight characters, and the word
    // starts one unit later in the emoji line.
    store.items = {item("\xF0\x9F\x98\x80 report", start), item("\xC3\xA9 report", start)};
    // The word starts at 2 after the accented letter and at 3 after the emoji. Counting characters
    // would give 2 for both and leave the emoji line first, as it is stored first.
    EXPECT_EQ(texts(store.search("report", ClipKind::all, 10)),
              (std::vector<std::string>{"\xC3\xA9 report", "\xF0\x9F\x98\x80 report"}));

    // Canonical equivalence and full lower-casing; no match inside a character.
    store.items = {item("Caf\xC3\xA9 Cr\xC3\xA8me", start), item("STRASSE", start),
                   item("e\xCC\xB3x", start)};
    // The query spells the accented letter as e plus a combining mark, while the stored text has
    // it as one code point; the two forms must compare equal.
    EXPECT_EQ(texts(store.search("cafe\xCC\x81", ClipKind::all, 10)),
              (std::vector<std::string>{"Caf\xC3\xA9 Cr\xC3\xA8me"}));
    EXPECT_EQ(texts(store.search("CAF\xC3\x89", ClipKind::all, 10)),
              (std::vector<std::string>{"Caf\xC3\xA9 Cr\xC3\xA8me"}));
    // No match may start or end inside a character: "e" with a combining mark is not "e".
    EXPECT_EQ(texts(store.search("e", ClipKind::all, 10)),
              (std::vector<std::string>{"STRASSE", "Caf\xC3\xA9 Cr\xC3\xA8me"}));
    // The x after the marked e is a character of its own, so it can be found. In the search
    // before, "STRASSE" leads because its e is at 6, against 9 for the plain e that ends the other
    // text.
    EXPECT_EQ(texts(store.search("x", ClipKind::all, 10)), (std::vector<std::string>{"e\xCC\xB3x"}));
}

TEST_F(ClipStoreTests, KindFilterSeparatesLinksFromText) {
    store.items = {item("  https://example.com/page \n", start), item("http://", start),
                   item("see https://example.com", start), item("HTTPS://Example.org:8080/x?y#z", start),
                   item("plain words", start, true)};
    EXPECT_EQ(texts(store.search("", ClipKind::links, 10)),
              (std::vector<std::string>{"  https://example.com/page \n", "HTTPS://Example.org:8080/x?y#z"}));
    EXPECT_EQ(texts(store.search("", ClipKind::text, 10)),
              (std::vector<std::string>{"plain words", "http://", "see https://example.com"}));
    // Leading spaces count towards the position: "example" starts at 10 in the first item and at 8
    // in the other.
    EXPECT_EQ(texts(store.search("example", ClipKind::links, 10)), // earlier word first
              (std::vector<std::string>{"HTTPS://Example.org:8080/x?y#z", "  https://example.com/page \n"}));
    EXPECT_EQ(texts(store.search("example", ClipKind::text, 10)),
              (std::vector<std::string>{"see https://example.com"}));
    // Two links and three texts make five, so the two filters split the list without overlap or
    // remainder.
    EXPECT_EQ(store.search("", ClipKind::all, 10).size(), 5u);
}

TEST(ClipItem, IsLink) {
    struct Case {
        const char* text;
        bool link;
    };
    // A link needs the scheme http or https in either case, a host that is not empty, digits as
    // the port if one is given, and no blank inside. User data, a bracketed IPv6 host and a
    // non-ASCII host pass. The literal with the accented host is split after its escape, because a
    // hex escape takes in all hex digits that follow and would swallow the c of "cher".
    for (const Case& c : std::vector<Case>{
             {"https://example.com", true},
             {"http://example.com/path?q=1#top", true},
             {"  https://example.com  \n", true},
             {"HTTPS://EXAMPLE.COM", true},
             {"https://user:pw@host.example:8080/", true},
             {"http://[::1]:8080/", true},
             {"https://b\xC3\xBC"
              "cher.example/",
              true}, // an internationalised host
             {"http://localhost", true},
             {"http://", false},
             {"https:///path", false},
             {"http://:80/", false},
             {"http://host:port/", false},
             {"https://exa mple.com", false},
             {"https://example.com next", false},
             {"ftp://example.com", false},
             {"example.com", false},
             {"www.example.com", false},
             {"mailto:jo@example.com", false},
             {"http//example.com", false},
             {"", false},
         }) {
        ClipItem item;
        item.text = c.text;
        EXPECT_EQ(item.isLink(), c.link) << c.text;
    }
}

} // namespace
} // namespace tarvello
