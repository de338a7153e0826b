/*
 * Checks the name index from the bottom up: folding a name to bytes and a mask of word starts,
 * keeping the best k matches, scoring, storing and removing entries, and collecting words. The
 * scoring tests fill an index with set, search it at a fixed time and compare exact scores. The
 * later tests run one list of probes over two indexes, or over one index before and after
 * compaction, and want equal lists, so neither the split into parts nor dead rows may show in the
 * results. Removed and replaced entries stay as dead rows until compaction, so live, dead and
 * total rows are checked apart.
 */
#include "Index/NameIndex.h"
#include "Index/TopK.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvello {
namespace {

const Date kNow(1'700'000'000);
// Long enough ago that the recency term has vanished.
const Date kLongAgo = kNow.adding(-100.0 * 365 * 86400);

std::string asText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Bit j of the mask stands for byte j of the folded name, so binary 101 gives {0, 2}.
std::vector<int> startsOf(std::uint64_t mask) {
    std::vector<int> starts;
    for (int j = 0; j < 64; ++j) {
        if ((mask >> j) & 1) starts.push_back(j);
    }
    return starts;
}

// Looks up one id in a full search. The limit of 1000 is far above the number of names stored by
// the callers, so nullopt means that the id did not match, not that it was cut off. The two flags
// are in the opposite order to search: anywhere comes first here, singleWord second.
std::optional<double> scoreOf(const NameIndex& index, const std::string& query, std::int64_t id,
                              bool anywhere = false, bool singleWord = true, Date now = kNow) {
    for (const auto& match : index.search(query, 1000, singleWord, anywhere, now)) {
        if (match.id == id) return match.score;
    }
    return std::nullopt;
}

// MARK: - Folding

TEST(NameIndexFold, FoldsCaseAndDiacriticsAndMarksWordStarts) {
    struct Case {
        std::string text;
        std::string folded;
        std::vector<int> starts;
    };
    // A start is the first letter or digit after a separator, or a capital right after a
    // lower-case letter; the P of "HTMLParser" follows a capital and is none. Offsets count folded
    // bytes: in "naïve café" the two-byte ï becomes one byte, so the c is at 6 and not at 7.
    const std::vector<Case> cases = {
        {"MyReport 2024.pdf", "myreport 2024.pdf", {0, 2, 9, 14}},
        {"Résumé", "resume", {0}},
        {"ÉCOLE", "ecole", {0}},
        {"fooBar_baz", "foobar_baz", {0, 3, 7}},
        {"iPhone", "iphone", {0, 1}},
        {"HTMLParser", "htmlparser", {0}},
        {"ÉtéHiver", "etehiver", {0, 3}},
        {"Straße", "strasse", {0}},
        {"naïve café", "naive cafe", {0, 6}},
        {"...", "...", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        NameIndex::Folded folded = NameIndex::fold(c.text);
        EXPECT_EQ(asText(folded.bytes), c.folded) << c.text;
        EXPECT_EQ(startsOf(folded.wordStarts), c.starts) << c.text;
    }
}

TEST(NameIndexFold, MarksOnlyWordStartsBelowByte64) {
    // The letters and the first space fill bytes 0 to 63, all that a 64-bit mask can describe.
    // Later starts must be dropped, not wrapped round: taken modulo 64, "b" and "c" would land on
    // bits 0 and 2.
    NameIndex::Folded folded = NameIndex::fold(std::string(63, 'a') + " b c");
    EXPECT_EQ(startsOf(folded.wordStarts), (std::vector<int>{0})); // "b" at 64, "c" at 66
}

TEST(NameIndexFold, JoinsAlternateNames) {
    EXPECT_EQ(NameIndex::withAlternates("code.desktop", {}), "code.desktop");
    EXPECT_EQ(NameIndex::withAlternates("code.desktop", {"Visual Editor", "VE"}),
              "code.desktop Visual Editor VE");
}

// MARK: - Top-k

TEST(NameIndexTopK, KeepsTheBestAndRefusesATieWithTheWorst) {
    TopK top(2);
    top.add({1, 5.0});
    top.add({2, 5.0});
    top.add({3, 5.0}); // equal to the lowest kept: stays out
    EXPECT_EQ(top.sorted(), (std::vector<NameMatch>{{1, 5.0}, {2, 5.0}}));
    // A better match pushes out the worst one kept. Of equal scores the larger id is the worse, so
    // {2, 5.0} goes and {1, 5.0} stays; the 1.0 offered next is below both and is refused.
    top.add({4, 7.0});
    top.add({5, 1.0});
    EXPECT_EQ(top.sorted(), (std::vector<NameMatch>{{4, 7.0}, {1, 5.0}}));

    TopK none(0);
    none.add({1, 1.0});
    EXPECT_TRUE(none.sorted().empty());
}

// Eight ids (4, 9, 14 and so on to 39) share the top score of 4 for seven places. Offered
// backward, the low ids arrive last and must still push out a higher id of equal score, or the two
// sets would differ.
TEST(NameIndexTopK, KeptSetDoesNotDependOnOfferOrder) {
    std::vector<NameMatch> matches;
    for (int i = 0; i < 40; ++i)
        matches.push_back({i, static_cast<double>(i % 5)});
    TopK forward(7), backward(7);
    for (const auto& m : matches)
        forward.add(m);
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        backward.add(*it);
    EXPECT_EQ(forward.sorted(), backward.sorted());
}

// MARK: - Scoring

// Every case runs twice: with the name alone, at the end of the store (compared
// byte by byte), and followed by other names (compared 16 bytes at a time).
TEST(NameIndexSearch, ScoresPrefixesWordStartsAndInnerMatches) {
    const std::string sixtyFour = std::string(60, 'x') + " rep"; // 64 bytes, "rep" at 61
    // Each id is its position plus one, because the loop below finds the name at id - 1.
    const std::vector<std::pair<std::int64_t, std::string>> names = {
        {1, "rep.pdf"}, {2, "report.pdf"}, {3, "rep.old.pdf"}, {4, "my report"}, {5, "prereport"},
        {6, "rep"},     {7, sixtyFour},    {8, "r"},           {9, "arrêt"},     {10, "Repeat.Report"},
    };
    struct Case {
        std::string query;
        bool anywhere;
        std::int64_t id;
        std::optional<double> score; // before the length penalty
    };
    // The base is 40 when the text equals the name without its last extension, 15 at the start of
    // the name, 9 at another word start and 4 elsewhere. Three bytes match elsewhere even without
    // anywhere, so "rep" finds "prereport" where "re" does not. "rep.old.pdf" gives 15 because
    // only ".pdf" is taken off and "rep.old" is left.
    const std::vector<Case> cases = {
        {"rep", false, 1, 40},
        {"rep", false, 2, 15},
        {"rep", false, 3, 15},
        {"rep", false, 4, 9},
        {"rep", false, 5, 4},
        {"rep", false, 6, 40},
        {"re", false, 4, 9},
        {"re", false, 5, std::nullopt},
        {"re", true, 5, 4},
        {"REP", false, 1, 40},
        {"xyz", false, 1, std::nullopt},
        {"repo", false, 2, 15},
        {"repx", false, 2, std::nullopt},
        {"repo", true, 5, 4},
        {"rep", false, 7, 9},
        {"re", false, 7, 9},
        {"x r", true, 7, 4},
        {"r", false, 8, 40},
        {"r", false, 4, 9},
        {"r", false, 5, std::nullopt},
        {"r", true, 5, 4},
        {"e", true, 8, std::nullopt},
        {"ret", true, 9, 4},
        {"arret", false, 9, 40},
        {"rep", false, 10, 15},
        {"report", false, 10, 9},
        {"eat.r", true, 10, 4},
    };
    for (bool padded : {false, true}) {
        for (const Case& c : cases) {
            const std::string& name = names[static_cast<std::size_t>(c.id - 1)].second;
            // Alone, the name ends the store; padded, all names come before a long one.
            NameIndex index;
            if (padded) {
                for (const auto& [id, other] : names)
                    index.set(id, other, FileKind::other, kLongAgo);
                // Even the tenth name now has 80 bytes after it, room for a 16-byte comparison. No
                // query contains a '#', so this entry cannot match.
                index.set(100, std::string(80, '#'), FileKind::other, kLongAgo);
            } else {
                index.set(c.id, name, FileKind::other, kLongAgo);
            }
            const std::string label = c.query + " " + std::to_string(c.id) + (padded ? " padded" : "");
            std::optional<double> score = scoreOf(index, c.query, c.id, c.anywhere);
            if (!c.score) {
                EXPECT_FALSE(score) << label;
                continue;
            }
            ASSERT_TRUE(score) << label;
            // The penalty counts folded bytes: "arrêt" is six bytes of UTF-8 but folds to five, so
            // 40 - 0.005 is expected.
            const double length = static_cast<double>(NameIndex::fold(name).bytes.size());
            EXPECT_NEAR(*score, *c.score - 0.001 * length, 1e-9) << label;
        }
    }
}

TEST(NameIndexSearch, AnywhereCountsInnerOccurrencesOfShortText) {
    NameIndex index;
    index.set(1, "prereport", FileKind::other, kLongAgo);
    // "re" stands at bytes 1 and 3 of "prereport", neither of them a word start, and two bytes
    // alone do not count inside a word.
    EXPECT_FALSE(scoreOf(index, "re", 1, /*anywhere*/ false));
    ASSERT_TRUE(scoreOf(index, "er", 1, /*anywhere*/ true));
    EXPECT_NEAR(*scoreOf(index, "er", 1, true), 4 - 0.009, 1e-9);
}

TEST(NameIndexSearch, OccurrencesFromByte64OnScoreAsInnerMatches) {
    NameIndex index;
    const std::string name = std::string(65, 'a') + " rep"; // "rep" begins a word at byte 66
    index.set(1, name, FileKind::other, kLongAgo);
    const double penalty = 0.001 * static_cast<double>(name.size());
    EXPECT_FALSE(scoreOf(index, "re", 1, false)); // only word starts count, and none is marked there
    EXPECT_NEAR(*scoreOf(index, "re", 1, true), 4 - penalty, 1e-9);
    // Three bytes match without the flag, but as the word start at byte 66 is not in the mask, the
    // base is 4 and not 9. With 69 bytes the score is 4 - 0.069 = 3.931.
    EXPECT_NEAR(*scoreOf(index, "rep", 1, false), 4 - penalty, 1e-9);
}

TEST(NameIndexSearch, KindRecencyAndBoostTerms) {
    NameIndex index;
    index.set(1, "notes", FileKind::app, kLongAgo);
    index.set(2, "notes", FileKind::text, kLongAgo);
    index.set(3, "notes", FileKind::folder, kLongAgo);
    index.set(4, "notes", FileKind::text, kNow);
    index.set(5, "notes", FileKind::text, kNow.adding(-30 * 86400.0));
    index.set(6, "notes", FileKind::text, kNow.adding(86400.0 * 3));

    // An old text file gets neither a kind nor a recency term. Name and length are the same for
    // all six entries, so subtracting this score leaves just the term under test.
    const double plain = *scoreOf(index, "notes", 2);
    // An application gets 6 when the query is a single word and 1 otherwise; a folder gets 1 in
    // both cases.
    EXPECT_NEAR(*scoreOf(index, "notes", 1, false, true) - plain, 6.0, 1e-9);
    EXPECT_NEAR(*scoreOf(index, "notes", 1, false, false) - plain, 1.0, 1e-9);
    EXPECT_NEAR(*scoreOf(index, "notes", 3, false, true) - plain, 1.0, 1e-9);
    EXPECT_NEAR(*scoreOf(index, "notes", 3, false, false) - plain, 1.0, 1e-9);
    // Recency is 1.5 * exp(-days / 30): 1.5 for now and about 0.552 after 30 days, a difference of
    // about 0.948.
    EXPECT_NEAR(*scoreOf(index, "notes", 4) - *scoreOf(index, "notes", 5), 1.5 * (1 - std::exp(-1.0)), 1e-4);
    // A time in the future counts as now. Without that cap, three days ahead would give 1.5 *
    // exp(0.1), which is more than 1.5.
    EXPECT_NEAR(*scoreOf(index, "notes", 6) - plain, 1.5, 1e-9);

    auto boosted = index.search("notes", 10, true, false, kNow, {{2, 2.5}});
    for (const auto& match : boosted) {
        if (match.id == 2) {
            EXPECT_NEAR(match.score - plain, 2.5, 1e-9);
        }
    }
}

TEST(NameIndexSearch, ReturnsBestFirstWithinTheLimit) {
    NameIndex index;
    // The scores are 9 - 0.009 for id 1, 40 - 0.010 for id 2 and 40 - 0.006 for id 3. The shorter
    // of the two full matches leads, and the limit of 2 cuts off id 1.
    index.set(1, "my report", FileKind::other, kLongAgo);
    index.set(2, "report.pdf", FileKind::other, kLongAgo);
    index.set(3, "report", FileKind::other, kLongAgo);
    auto matches = index.search("report", 2, true, false, kNow);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].id, 3);
    EXPECT_EQ(matches[1].id, 2);
}

TEST(NameIndexSearch, EmptyTextLimitOrIndexGivesNothing) {
    NameIndex index;
    EXPECT_TRUE(index.search("a", 5, true, false, kNow).empty());
    index.set(1, "alpha", FileKind::other, kNow);
    EXPECT_TRUE(index.search("", 5, true, false, kNow).empty());
    EXPECT_TRUE(index.search("a", 0, true, false, kNow).empty());
    EXPECT_TRUE(index.search("a", -3, true, false, kNow).empty());
    // The same call with text and a positive limit does find the name, so the empty results above
    // come from the text and the limit.
    EXPECT_EQ(index.search("a", 5, true, false, kNow).size(), 1u);
}

// MARK: - Entries

TEST(NameIndexEntries, StoringAnIdAgainReplacesItsEntry) {
    NameIndex index;
    index.set(7, "old name", FileKind::other, kNow);
    index.set(8, "other", FileKind::other, kNow);
    // Replacing adds a new row and marks the old one dead, which leaves two live entries and one
    // tombstone. The old name must stop matching at once, before any compaction.
    index.set(7, "new name", FileKind::other, kNow);
    EXPECT_EQ(index.count(), 2u);
    EXPECT_EQ(index.deadCount(), 1u);
    EXPECT_TRUE(index.search("old", 5, true, false, kNow).empty());
    auto found = index.search("new", 5, true, false, kNow);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, 7);
}

TEST(NameIndexEntries, RemovesOnlyThePresentIds) {
    NameIndex index;
    for (int id = 1; id <= 4; ++id)
        index.set(id, "file" + std::to_string(id), FileKind::other, kNow);
    // 99 and, below, 42 were never stored. Unknown ids add no tombstone and do not keep 2 and 3 in
    // the same list from being removed.
    index.remove(std::vector<std::int64_t>{2, 3, 99});
    index.remove(42);
    EXPECT_EQ(index.count(), 2u);
    EXPECT_EQ(index.deadCount(), 2u);
    auto found = index.search("file", 10, true, false, kNow);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE((found[0].id == 1 && found[1].id == 4) || (found[0].id == 4 && found[1].id == 1));
    // This drops the rows themselves, dead ones included, so rowCount falls to 0; a plain remove
    // leaves the row in place.
    index.removeAll();
    EXPECT_EQ(index.count(), 0u);
    EXPECT_EQ(index.rowCount(), 0u);
    EXPECT_TRUE(index.search("file", 10, true, false, kNow).empty());
}

TEST(NameIndexEntries, CutsLongNamesTo65535Bytes) {
    NameIndex index;
    // The cut falls inside the run of "a", so "tail" is lost and cannot be found even with
    // anywhere, while "aaa" still matches what is left.
    index.set(1, std::string(70000, 'a') + "tail", FileKind::other, kNow);
    EXPECT_EQ(index.nameBytes(), NameIndex::maxNameBytes);
    EXPECT_TRUE(index.search("tail", 5, true, true, kNow).empty());
    EXPECT_EQ(index.search("aaa", 5, true, true, kNow).size(), 1u);
}

TEST(NameIndexEntries, LoadStoresEntriesAsSetDoes) {
    NameIndex index;
    // Reserving only makes room: the counts checked below come from load alone.
    index.reserve(3, 64);
    // Id 1 appears twice. The later entry wins and the earlier one becomes a tombstone, just as
    // with two calls of set.
    index.load({{1, "alpha", FileKind::other, kNow},
                {2, "beta", FileKind::app, kNow},
                {1, "gamma", FileKind::other, kNow}});
    EXPECT_EQ(index.count(), 2u);
    EXPECT_EQ(index.deadCount(), 1u);
    EXPECT_TRUE(index.search("alpha", 5, true, false, kNow).empty());
    EXPECT_EQ(index.search("gamma", 5, true, false, kNow).size(), 1u);
}

TEST(NameIndexEntries, TrimReleasesOnlyLargeSpareCapacity) {
    NameIndex small;
    small.reserve(1000, 1000);
    const std::size_t reserved = small.memoryBytes();
    small.trimToFit();
    EXPECT_EQ(small.memoryBytes(), reserved); // at most 1024 spare places each

    NameIndex large;
    large.reserve(5000, 5000);
    const std::size_t before = large.memoryBytes();
    large.trimToFit();
    EXPECT_LT(large.memoryBytes(), before);
}

// MARK: - Compaction and parallel parts

// Deterministic names built from a few words, with repeats so that scores tie.
std::vector<std::string> sampleNames(std::size_t count) {
    static const std::vector<std::string> words = {"report", "Annual", "résumé", "photo", "IMG", "notes",
                                                   "plan",   "budget", "draft",  "final", "x",   "re"};
    static const std::vector<std::string> extensions = {".pdf", ".txt", ".jpg", "", ".tar.gz"};
    std::vector<std::string> names;
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a generator modulo a power of two repeat quickly; the lowest one merely
        // alternates. Taking the upper 31 bits keeps next() % 2 from following a fixed pattern.
        // The multiplication may overflow, which is well defined for unsigned numbers.
        return static_cast<std::size_t>(state >> 33);
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = words[next() % words.size()];
        // Without the underscore, "report" and "Annual" still give a word start through the
        // capital, while "plan" and "draft" run together into one word.
        if (next() % 2) name += (next() % 2 ? "_" : "") + words[next() % words.size()];
        if (next() % 3 == 0) name += " " + std::to_string(2020 + next() % 5);
        name += extensions[next() % extensions.size()];
        names.push_back(name);
    }
    return names;
}

void fill(NameIndex& index, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An i divisible by both 17 and 11, such as 0 or 187, is an application, because that is
        // tested first. MatchesAFreshIndexOfTheLiveEntries repeats this formula and must change
        // with it.
        const auto kind = i % 17 == 0 ? FileKind::app : (i % 11 == 0 ? FileKind::folder : FileKind::document);
        // Few distinct times, so that many matches tie.
        index.set(static_cast<std::int64_t>(i + 1), names[i], kind,
                  kNow.adding(-86400.0 * static_cast<double>(i % 4)));
    }
}

struct Probe {
    std::string query;
    int limit;
    bool anywhere;
    bool singleWord;
};

// Builds 11 queries with 4 limits and 2 flag pairs, 88 probes in a fixed order, so that results of
// two runs can be compared position by position. The small limits cut through groups of equal
// scores; the large one lets many more matches through.
std::vector<Probe> probes() {
    std::vector<Probe> out;
    for (const std::string query :
         {"r", "re", "rep", "an", "x", "port", "résumé", "img_", "2024", ".pdf", "zz"}) {
        for (int limit : {1, 5, 36, 400}) {
            out.push_back({query, limit, false, true});
            out.push_back({query, limit, true, false});
        }
    }
    return out;
}

std::vector<std::vector<NameMatch>> runAll(const NameIndex& index) {
    std::vector<std::vector<NameMatch>> results;
    // The same boosts go into each run. Where id 3 has been removed, its boost must not bring it
    // back.
    const std::unordered_map<std::int64_t, double> boost = {{3, 1.25}, {40, 0.5}};
    for (const Probe& p : probes())
        results.push_back(index.search(p.query, p.limit, p.singleWord, p.anywhere, kNow, boost));
    return results;
}

TEST(NameIndexParts, SplitSearchEqualsOnePart) {
    const auto names = sampleNames(3000);
    NameIndex split(NameIndex::Split{37, 23});
    // One part for the whole index makes this the reference.
    NameIndex whole(NameIndex::Split{1u << 30, 1});
    fill(split, names);
    fill(whole, names);
    // Some tombstones in every part.
    for (std::int64_t id = 5; id <= 3000; id += 9) {
        split.remove(id);
        whole.remove(id);
    }
    // The 333 removals stay below the number that starts a compaction, so the tombstones are still
    // there. Equal results mean equal ids, scores and order: a tie at the limit must fall the same
    // way whichever part found the match.
    const auto a = runAll(split);
    const auto b = runAll(whole);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], b[i]) << probes()[i].query << " limit " << probes()[i].limit;
    }
    // Two searches that find nothing would also be equal, so the first probe ("r", limit 1) must
    // have a match.
    EXPECT_FALSE(a[0].empty());
}

TEST(NameIndexParts, CompactionKeepsResults) {
    const auto names = sampleNames(3000);
    NameIndex index(NameIndex::Split{64, 8});
    fill(index, names);
    for (std::int64_t id = 2; id <= 3000; id += 3)
        index.remove(id);
    // 1000 of the 3000 ids are gone and 2000 live. That is too few tombstones for an automatic
    // compaction, so the one below is started by hand.
    const std::size_t live = index.count();
    ASSERT_GT(index.deadCount(), 0u);
    const auto before = runAll(index);
    {
        // compactLocked leaves the locking to its caller, so the write lock is taken first. The
        // inner block ends its hold before the counts and searches that follow.
        auto hold = index.writeLock();
        index.compactLocked();
    }
    EXPECT_EQ(index.deadCount(), 0u);
    EXPECT_EQ(index.rowCount(), live);
    EXPECT_EQ(index.count(), live);
    EXPECT_EQ(runAll(index), before);
    // Ids still resolve to their rows after renumbering.
    index.set(1, "renamed entry", FileKind::other, kNow);
    // Id 1 was not among those removed, so set replaces its entry and the live count stays at
    // 2000.
    EXPECT_EQ(index.count(), live);
    EXPECT_EQ(index.search("renamed", 3, true, false, kNow).front().id, 1);
}

TEST(NameIndexParts, TombstoneThresholdStartsCompaction) {
    struct Case {
        std::size_t rows;
        bool compacts;
    };
    // More than 4096 tombstones are needed, and they must also be a large enough share of the
    // rows: 4097 of 10000 is about 41 % and compacts, 4097 of 20000 is about 20 % and does not.
    for (const Case c : {Case{10000, true}, Case{20000, false}}) {
        NameIndex index(NameIndex::Split{4096, 4});
        for (std::size_t i = 0; i < c.rows; ++i) {
            index.set(static_cast<std::int64_t>(i), "name " + std::to_string(i), FileKind::other, kNow);
        }
        for (std::int64_t id = 0; id < 4096; ++id)
            index.remove(id);
        // Ids start at 0 here, so exactly 4096 are dead now, one short of the threshold in both
        // cases.
        EXPECT_EQ(index.deadCount(), 4096u);
        const auto before = index.search("name 99", 20, true, true, kNow);
        index.remove(4096); // the 4097th tombstone
        const auto after = index.search("name 99", 20, true, true, kNow);
        if (c.compacts) {
            EXPECT_EQ(index.deadCount(), 0u) << c.rows;
            // 10000 - 4097 leaves 5903 rows, all of them live.
            EXPECT_EQ(index.rowCount(), c.rows - 4097) << c.rows;
        } else {
            EXPECT_EQ(index.deadCount(), 4097u) << c.rows;
            EXPECT_EQ(index.rowCount(), c.rows) << c.rows;
        }
        EXPECT_EQ(after, before); // "name 4096" does not match; compaction changes nothing found
        EXPECT_EQ(index.count(), c.rows - 4097);
    }
}

TEST(NameIndexParts, MatchesAFreshIndexOfTheLiveEntries) {
    const auto names = sampleNames(6000);
    NameIndex churned(NameIndex::Split{500, 6});
    fill(churned, names);
    // 4500 removals: compaction runs at the 4097th, then tombstones build up again.
    for (std::int64_t id = 1; id <= 6000; ++id) {
        if (id % 4 != 0) churned.remove(id);
    }
    NameIndex fresh(NameIndex::Split{1u << 30, 1});
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto id = static_cast<std::int64_t>(i + 1);
        if (id % 4 != 0) continue;
        // Kind and time come from the position in the full list, as in fill. Counting only the
        // entries kept here would give them other scores than in the churned index.
        const auto kind = i % 17 == 0 ? FileKind::app : (i % 11 == 0 ? FileKind::folder : FileKind::document);
        fresh.set(id, names[i], kind, kNow.adding(-86400.0 * static_cast<double>(i % 4)));
    }
    // 4500 removals without a compaction would leave 4500 tombstones, so a smaller number shows
    // that one ran. The 1500 ids divisible by 4 remain.
    EXPECT_LT(churned.deadCount(), 4500u);
    EXPECT_EQ(churned.count(), fresh.count());
    EXPECT_EQ(runAll(churned), runAll(fresh));
}

// MARK: - Vocabulary

TEST(NameIndexVocabulary, TakesWholeWordsOfThreeBytesOrMore) {
    NameIndex index;
    // "my" has two bytes and is left out. The next name folds to the same "export" and "notes",
    // split at "_" and "-", which brings both to 2.
    index.set(1, "my export notes", FileKind::other, kNow);
    index.set(2, "Export_Notes-2024", FileKind::other, kNow);
    index.set(3, "removed export", FileKind::other, kNow);
    // The words of a removed entry no longer count: "removed" is missing below and "export" stays
    // at 2.
    index.remove(3);

    EXPECT_TRUE(index.vocabulary('p').empty()); // "port" inside "export" is no word
    EXPECT_EQ(index.vocabulary('e'), (std::unordered_map<std::string, int>{{"export", 2}}));
    EXPECT_EQ(index.vocabulary(),
              (std::unordered_map<std::string, int>{{"export", 2}, {"notes", 2}, {"2024", 1}}));
}

TEST(NameIndexVocabulary, KeepsFoldedNonAsciiWords) {
    NameIndex index;
    index.set(1, "Crème brûlée", FileKind::other, kNow);
    // The length is measured in bytes after folding: the three characters of "日本語" take nine and
    // stay one word, while "ab" has two and is dropped.
    index.set(2, "日本語 ab", FileKind::other, kNow);
    EXPECT_EQ(index.vocabulary(),
              (std::unordered_map<std::string, int>{{"creme", 1}, {"brulee", 1}, {"日本語", 1}}));
}

} // namespace
} // namespace tarvello
