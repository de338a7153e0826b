/*
 * Runs the suggestion builder against scripted row sources and compares the exact ids, order,
 * texts and payloads of the rows it returns. A test gets an input from the fixture, adjusts it and
 * the fields of the shared fakes, then builds; the fakes' closures read those fields when they are
 * called and write back which source was asked and with what limit. The closures and the input
 * hold pointers into the fixture, so both must be used while it lives. Most expectations are whole
 * id lists, so a change in ordering, limits or fallback rules shows up as a list mismatch. The
 * last tests call the text, age and path helpers directly, without any fakes.
 */
#include "Search/Suggester.h"

#include "Localization/Localization.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Support/Text.h"

#include <gtest/gtest.h>

#include <map>

namespace tarvello {
namespace {

constexpr const char* home = "/home/ann";
// A fixed moment, so that ages such as "3 hr. ago" come out the same on each run. Clip dates are
// written as offsets from it.
const Date now(1'780'000'000);

// Builds a valid id whose last group is n padded to twelve digits, so uuidNumber(10) ends in
// 000000000010 and can be spelled out in expected row ids. Pass no negative n: the sign would take
// a digit's place, and the parse result is dereferenced unchecked.
Uuid uuidNumber(int n) {
    char text[37];
    // The text is 36 characters long, and the 37th byte holds the terminating zero.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *Uuid::parse(text);
}

// Derives name and extension from the path, as a real record would have them, and leaves the other
// record fields at their defaults. A test that needs an application must therefore set the kind
// itself, whatever the extension says.
Hit hit(const std::string& path, bool matchedName = true) {
    Hit h;
    h.record.path = path;
    h.record.name = paths::lastComponent(path);
    h.record.ext = paths::lowercasedExtension(h.record.name);
    h.matchedName = matchedName;
    return h;
}

// Encodes spaces and nothing else, so a line break in the query reaches the address unchanged.
// FallbackRows relies on this when it expects "lorem\n%20ipsum".
std::string fill(const std::string& templ, const std::string& query) {
    std::string encoded;
    for (char c : query)
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    return text::replaceAll(templ, "{query}", encoded);
}

// Fake row sources: each answers what the test sets, and records how it was asked.
struct Fakes {
    // An empty optional here means the source has no answer, which is the state a fresh Fakes
    // starts in.
    std::optional<CalcResult> calc;
    std::optional<QuickTool> tool;
    std::vector<SystemCommands::Command> commands;
    std::vector<SystemCommands::Pane> panes;
    // Returned as they are for whatever query comes in; a test has to fill in just what it wants
    // to see.
    std::vector<UserScript> scriptHits;
    std::vector<ShortcutItem> shortcutHits;
    std::vector<ClipItem> history;

    std::map<std::string, std::size_t> limits; // source → the limit it was asked with
    std::vector<std::string> asked;            // sources asked, in order
    // The set handed over by the latest call to the command source, kept so a test can compare it
    // with what it put into the input.
    std::set<std::string> disabledSeen;

    // Each closure that needs state captures this and looks at the fields when called, so fields
    // may still be changed after this returns. The Fakes object has to outlive the result and stay
    // at its address. The describeApp source is left unset; the test that needs it adds its own.
    RowSources sources() {
        RowSources s;
        s.calculate = [this](const std::string&) {
            asked.push_back("calc");
            return calc;
        };
        s.quickTool = [this](const std::string&, Date, RandomSource&) {
            asked.push_back("tool");
            return tool;
        };
        // Applies the disabled set itself, so a command that is missing from the rows proves that
        // the set arrived here.
        s.systemCommands = [this](const std::string&, const std::vector<RunningApp>&,
                                  const std::set<std::string>& disabled) {
            asked.push_back("commands");
            disabledSeen = disabled;
            std::vector<SystemCommands::Command> out;
            for (const auto& c : commands)
                if (!disabled.count(c.id)) out.push_back(c);
            return out;
        };
        // This source takes no limit, so it hands out all panes and leaves the cut to the builder.
        s.settingsPanes = [this](const std::string&) { return panes; };
        // "keyword rest": the first search whose keyword equals the first word, ignoring case.
        s.resolveWebSearch =
            [](const std::string& typed,
               const SharedList<WebSearch>& searches) -> std::optional<RowSources::ResolvedWebSearch> {
            // The first space alone ends the keyword. Further spaces stay in the rest and get
            // encoded, and text without any space, such as "zz", resolves to nothing even if a
            // search has that keyword.
            const auto space = typed.find(' ');
            if (space == std::string::npos) return std::nullopt;
            for (const auto& search : searches)
                if (text::equalIgnoringCase(search.keyword, typed.substr(0, space)))
                    return RowSources::ResolvedWebSearch{search, fill(search.url, typed.substr(space + 1))};
            return std::nullopt;
        };
        s.webSearchURL = [](const WebSearch& search, const std::string& query) -> std::optional<std::string> {
            // A search without the placeholder has nowhere to put the query and so yields no
            // address, which lets a test check that such a fallback is dropped.
            if (search.url.find("{query}") == std::string::npos) return std::nullopt;
            return fill(search.url, text::trimWhitespaceAndNewlines(query));
        };
        // Exact keywords, or keywords starting with a query of two or more characters.
        s.searchAliases = [this](const std::string& query, const SharedList<UserAlias>& aliases,
                                 std::size_t limit) {
            limits["aliases"] = limit;
            // Two lists keep exact matches ahead of prefix matches whatever the stored order. For
            // "rep" the alias "rep" comes before "report" although "report" is stored first.
            std::vector<UserAlias> exact, prefix;
            for (const auto& a : aliases) {
                if (text::equalIgnoringCase(a.keyword, query))
                    exact.push_back(a);
                else if (query.size() >= 2 && text::hasPrefixIgnoringCase(a.keyword, query))
                    prefix.push_back(a);
            }
            exact.insert(exact.end(), prefix.begin(), prefix.end());
            // Cutting after the join means prefix matches are lost before exact ones.
            if (exact.size() > limit) exact.resize(limit);
            return exact;
        };
        s.resolveAlias = [](const UserAlias& alias) -> std::optional<RowSources::AliasTarget> {
            if (alias.target.empty()) return std::nullopt;
            if (alias.target.rfind("https://", 0) == 0)
                return RowSources::AliasTarget{UserAlias::Kind::url, alias.target, "", alias.target};
            const std::string path = paths::expandTilde(alias.target, home);
            const bool app = paths::lowercasedExtension(path) == "app";
            return RowSources::AliasTarget{app ? UserAlias::Kind::app : UserAlias::Kind::file,
                                           "file://" + path, path,
                                           app ? paths::deletingExtension(paths::lastComponent(path))
                                               : paths::lastComponent(alias.target)};
        };
        // The keyword must start with the query, not the other way round: "zz" finds "zzsig", and
        // "zzsignature" would not.
        s.searchSnippets = [this](const std::string& query, const SharedList<Snippet>& snippets,
                                  std::size_t limit) {
            limits["snippets"] = limit;
            std::vector<Snippet> out;
            for (const auto& sn : snippets)
                if (text::hasPrefixIgnoringCase(sn.keyword, query) && out.size() < limit) out.push_back(sn);
            return out;
        };
        // The date is a constant, so snippet texts do not depend on the clock or the calendar. The
        // clipboard is filled in last, so a "{date}" inside the clipboard text would stay as it
        // is, and a missing clipboard becomes an empty string.
        s.expandSnippet = [](const std::string& t, const std::optional<std::string>& clipboard, Date,
                             const Calendar&) {
            return text::replaceAll(text::replaceAll(t, "{date}", "2026-03-05"), "{clipboard}",
                                    clipboard.value_or(""));
        };
        // Records the limit without applying it; the tests for scripts and shortcuts check what
        // was requested, not how many come back.
        s.searchScripts = [this](const std::string&, const std::vector<UserScript>&, std::size_t limit) {
            limits["scripts"] = limit;
            return scriptHits;
        };
        s.searchShortcuts = [this](const std::string&, const std::vector<ShortcutItem>&, std::size_t limit) {
            limits["shortcuts"] = limit;
            return shortcutHits;
        };
        return s;
    }

    // Stands in for the clipboard history search and reads the history at call time. An empty
    // query matches each item of the wanted kind, in stored order.
    Suggester::ClipSearch clips() {
        return [this](const std::string& query, ClipKind kind, std::size_t limit) {
            asked.push_back("clips");
            limits["clips"] = limit;
            std::vector<ClipItem> out;
            for (const auto& item : history) {
                const bool link = item.text.get().rfind("https://", 0) == 0;
                if ((kind == ClipKind::links && !link) || (kind == ClipKind::text && link)) continue;
                if (!query.empty() && !text::containsIgnoringCase(item.text, query)) continue;
                if (out.size() < limit) out.push_back(item);
            }
            return out;
        };
    }
};

// GoogleTest makes a new fixture for each test, so fakes and random state do not leak between
// tests. Within one test they persist, and a loop that changes the fakes has to reset them itself.
class SuggesterTest : public ::testing::Test {
  protected:
    // Produces an input on which a test changes just the part it is about. It keeps a pointer to
    // the fixture's random source and, through the clip search, to the fakes.
    Suggester::Input input(const std::string& typed) {
        Suggester::Input in;
        in.input = typed;
        in.clips = fakes.clips();
        in.webSearches = WebSearch::defaults();
        // Keywords of web searches, in the order their rows are expected. Tests on limits count on
        // there being exactly three.
        in.fallbacks = {"g", "claude", "gpt"};
        // High enough that the limit cuts nothing unless a test lowers it.
        in.limit = 100;
        in.now = now;
        in.calendar = Calendar::utc();
        in.random = &random;
        in.home = home;
        return in;
    }

    // Takes new closures for each call, but what they record lands in the same fakes. The list of
    // asked sources therefore grows with each build in a test and should be compared before the
    // next one.
    std::vector<Suggestion> build(const Suggester::Input& in) {
        return Suggester::build(in, fakes.sources());
    }

    // Reduces rows to their ids, which makes order and presence comparable in one expectation.
    static std::vector<std::string> ids(const std::vector<Suggestion>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.id);
        return out;
    }

    // Every non-file source answers once.
    void everySourceAnswers(Suggester::Input& in) {
        // Meant for the typed text "zz": the first alias matches exactly and the second by prefix,
        // so they take different places in the order. With just two characters typed, no fallbacks
        // join in.
        in.aliases = {{uuidNumber(1), "zz", "https://zz.example"}, {uuidNumber(2), "zzz", "~/Notes/zzz.txt"}};
        in.snippets = {{uuidNumber(3), "zzsig", "Signature", "Best"}};
        // Shares the keyword "zz" but needs a space after it, so it stays out of the rows for
        // plain "zz" and shows that an alias with the same keyword does not trigger it.
        in.webSearches.push_back({"zz", "Zed", "https://zed.example/?q={query}", false});
        fakes.calc = CalcResult{0, "42", CalcResult::Kind::math};
        fakes.tool = QuickTool{"ABC", "New UUID · Return to copy", "ABC", false};
        fakes.commands = {{"sleep", "Sleep", "Put the computer to sleep"}};
        fakes.panes = {{"Bluetooth", "settings://bluetooth"}};
        fakes.scriptHits = {{"/home/ann/bin/zz.sh", UserScript::Kind::shell}};
        fakes.shortcutHits = {{"Zap", "1234ABCD-0000"}};
        // Appears as a row just where file rows follow; without file hits it is expected to
        // vanish.
        in.note = "Showing results for «zz»";
    }

    Fakes fakes;
    // A fixed seed keeps runs repeatable.
    SeededRandomSource random{7};
};

// ---------------------------------------------------------------- clipboard input

TEST(SuggesterClipboard, QueryRules) {
    // No value means the text is not clipboard input at all, while an empty string means the whole
    // history. The keyword must be a whole word followed by a space or the end of the trimmed
    // text, so "clipboard" and a tab after "clip" both fail.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"clip", ""},
        {"  CLIP\t", ""},
        {"cb", ""},
        {"clip foo", "foo"},
        {"CB  foo", "foo"},
        {"cb Foo Bar ", "Foo Bar"},
        {"Clip links", "links"},
        {"clipboard", std::nullopt},
        {"cbx", std::nullopt},
        {"clip\tfoo", std::nullopt},
        {"my clip", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(Suggester::clipboardQuery(typed), expected) << typed;
}

TEST(SuggesterClipboard, FilterRules) {
    // A kind is taken from the first word if that word matches completely. "textual bar" merely
    // begins with "text" and "foo links" has the word in second place, so both are searched as
    // they stand.
    const std::vector<std::tuple<std::string, ClipKind, std::string>> cases{
        {"", ClipKind::all, ""},
        {"links", ClipKind::links, ""},
        {"link foo", ClipKind::links, "foo"},
        {"LINKS  foo bar ", ClipKind::links, "foo bar"},
        {"text bar", ClipKind::text, "bar"},
        {"textual bar", ClipKind::all, "textual bar"},
        {"foo links", ClipKind::all, "foo links"},
    };
    for (const auto& [query, kind, search] : cases) {
        const auto [gotKind, gotSearch] = Suggester::clipboardFilter(query);
        EXPECT_EQ(gotKind, kind) << query;
        EXPECT_EQ(gotSearch, search) << query;
    }
}

TEST_F(SuggesterTest, ClipboardInputSearchesOnlyTheHistory) {
    // The ages are chosen for their texts: 30 seconds reads "just now", three hours "3 hr. ago".
    // The second item also carries a line break and the pinned flag.
    fakes.history = {
        {uuidNumber(10), "https://example.com/a", now.adding(-30), std::nullopt, false},
        {uuidNumber(11), "meeting notes\nline two", now.adding(-3 * 3600), "org.gnome.TextEditor", true},
    };
    // All the other sources are set up to answer and a file matches too, so the expected two rows
    // prove that clipboard input shuts them out.
    auto in = input("clip");
    everySourceAnswers(in);
    in.fileHits = {hit("/home/ann/clip.txt")};
    in.limit = 5;
    const auto rows = build(in);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"clip-00000000-0000-4000-8000-000000000010",
                                                   "clip-00000000-0000-4000-8000-000000000011"}));
    EXPECT_EQ(fakes.asked, (std::vector<std::string>{"clips"})); // nothing else was asked
    // The input's own limit goes to the history search as it is, with no room set aside for
    // fallbacks.
    EXPECT_EQ(fakes.limits["clips"], 5u);
    EXPECT_EQ(rows[0].title, "https://example.com/a");
    EXPECT_EQ(rows[0].subtitle, "just now");
    // The line break is folded in the title only; the payload below still carries the item with
    // its original text.
    EXPECT_EQ(rows[1].title, "meeting notes line two");
    EXPECT_EQ(rows[1].subtitle, "Pinned, 3 hr. ago");
    EXPECT_EQ(rows[1].payload, Suggestion::Payload(Suggestion::Clip{fakes.history[1]}));

    // These inputs are new ones, without the other sources' aliases and files. "clip links"
    // narrows by kind, and "CB  meeting" by text after its extra space is dropped.
    EXPECT_EQ(ids(build(input("clip links"))),
              (std::vector<std::string>{"clip-00000000-0000-4000-8000-000000000010"}));
    EXPECT_EQ(ids(build(input("CB  meeting"))),
              (std::vector<std::string>{"clip-00000000-0000-4000-8000-000000000011"}));
}

TEST_F(SuggesterTest, EmptyClipboardResultExplainsItself) {
    fakes.history = {{uuidNumber(10), "https://example.com/a", now, std::nullopt, false}};
    // The history holds a single link. A search word is named in the hint even when a kind was
    // given too, as in "clip links zebra"; without one, the hint speaks about the kind.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"clip text", "Only links in clipboard history"},
        {"cb foo", "No match for “foo”"},
        {"clip links zebra", "No match for “zebra”"},
    };
    for (const auto& [typed, subtitle] : cases) {
        const auto rows = build(input(typed));
        ASSERT_EQ(rows.size(), 1u) << typed;
        EXPECT_EQ(rows[0].id, "hint-clip");
        EXPECT_EQ(rows[0].title, "Nothing in clipboard history");
        EXPECT_EQ(rows[0].subtitle, subtitle) << typed;
        EXPECT_EQ(rows[0].payload, Suggestion::Payload(Suggestion::Hint{}));
    }
    // An entirely empty history gets its own hint, different from a history that merely lacks the
    // wanted kind.
    fakes.history.clear();
    EXPECT_EQ(build(input("clip")).at(0).subtitle, "Copy something and it appears here");
    fakes.history = {{uuidNumber(12), "plain words", now, std::nullopt, false}};
    EXPECT_EQ(build(input("clip links")).at(0).subtitle, "No links in clipboard history");
}

// ---------------------------------------------------------------- ordering

TEST_F(SuggesterTest, BlankQueryGivesNoRowsAtAll) {
    for (const char* typed : {"", "   ", "\t \t"}) {
        auto in = input(typed);
        // With every source ready to answer, an empty result can come only from the blank text.
        // Tabs count as blank as well as spaces.
        everySourceAnswers(in);
        in.fileHits = {hit("/a")};
        EXPECT_TRUE(build(in).empty()) << "«" << typed << "»";
    }
}

TEST_F(SuggesterTest, OrderWhenTheFirstHitDidNotMatchByName) {
    auto in = input("zz");
    everySourceAnswers(in);
    // The second hit did match by name, yet the actions still stand above the files: the first hit
    // alone decides the arrangement. The tool goes last among the actions here, and the note sits
    // directly above the first file.
    in.fileHits = {hit("/srv/a.txt", false), hit("/srv/b.txt", true)};
    EXPECT_EQ(ids(build(in)),
              (std::vector<std::string>{
                  "alias-00000000-0000-4000-8000-000000000001", "calc",
                  "snip-00000000-0000-4000-8000-000000000003", "alias-00000000-0000-4000-8000-000000000002",
                  "sys-sleep", "pane-settings://bluetooth", "script-/home/ann/bin/zz.sh",
                  "shortcut-1234ABCD-0000", "tool", "hint-note", "file-/srv/a.txt", "file-/srv/b.txt"}));
}

TEST_F(SuggesterTest, KeywordWebSearchAndAssistantRowsFollowTheCalculation) {
    auto in = input("zz cats");
    in.webSearches.push_back({"zz", "Zed", "https://zed.example/?q={query}", false});
    // An alias keyword may contain a space, since it is compared with the whole typed text, while
    // the web search looks at the first word of the same text.
    in.aliases = {{uuidNumber(1), "zz cats", "https://zz.example"}};
    fakes.calc = CalcResult{0, "1", CalcResult::Kind::math};
    const auto rows = build(in);
    ASSERT_EQ(ids(rows),
              (std::vector<std::string>{"alias-00000000-0000-4000-8000-000000000001", "calc", "web-zz"}));
    EXPECT_EQ(rows[2].title, "Search Zed");
    EXPECT_EQ(rows[2].subtitle, "cats");
    // The address carries just "cats", the part after the keyword.
    EXPECT_EQ(rows[2].payload, Suggestion::Payload(Suggestion::WebSearch{"https://zed.example/?q=cats"}));

    // The subtitle drops as many characters as the keyword has, then trims.
    fakes.calc.reset();
    in = input("G   two words ");
    // The input was rebuilt and the calculation cleared, so no alias or calculation can take the
    // first place. "G" finds the search "g", and the row id uses the search's spelling.
    const auto web = build(in);
    ASSERT_FALSE(web.empty());
    EXPECT_EQ(web[0].id, "web-g");
    EXPECT_EQ(web[0].subtitle, "two words");
}

TEST_F(SuggesterTest, OrderWhenTheFirstHitMatchedByName) {
    auto in = input("zz");
    everySourceAnswers(in);
    // A first hit matched by name moves the files up: two of them stand above the actions, and the
    // third follows after. The tool now leads the actions instead of closing them.
    in.fileHits = {hit("/srv/a.txt"), hit("/srv/b.txt", false), hit("/srv/c.txt", false)};
    EXPECT_EQ(ids(build(in)),
              (std::vector<std::string>{"alias-00000000-0000-4000-8000-000000000001", "calc",
                                        "snip-00000000-0000-4000-8000-000000000003",
                                        "alias-00000000-0000-4000-8000-000000000002", "hint-note",
                                        "file-/srv/a.txt", "file-/srv/b.txt", "tool", "sys-sleep",
                                        "pane-settings://bluetooth", "script-/home/ann/bin/zz.sh",
                                        "shortcut-1234ABCD-0000", "file-/srv/c.txt"}));
}

TEST_F(SuggesterTest, WithOneFileByNameTheActionsComeLast) {
    auto in = input("zz");
    everySourceAnswers(in);
    in.fileHits = {hit("/srv/a.txt")};
    // Compares just the end of the list, as the rows above the note are covered by the preceding
    // test.
    const auto got = ids(build(in));
    const std::vector<std::string> tail{"hint-note",
                                        "file-/srv/a.txt",
                                        "tool",
                                        "sys-sleep",
                                        "pane-settings://bluetooth",
                                        "script-/home/ann/bin/zz.sh",
                                        "shortcut-1234ABCD-0000"};
    // Stops the test if there are too few rows, because the subtraction below would otherwise step
    // before the start of the list.
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(got.end() - tail.size(), got.end()), tail);
}

TEST_F(SuggesterTest, WithoutFileHitsActionsFollowTheOtherAliasesAndNoNoteIsShown) {
    auto in = input("zz");
    // The note is set by the helper, but there are no file hits for it to introduce.
    everySourceAnswers(in);
    EXPECT_EQ(ids(build(in)),
              (std::vector<std::string>{"alias-00000000-0000-4000-8000-000000000001", "calc",
                                        "snip-00000000-0000-4000-8000-000000000003",
                                        "alias-00000000-0000-4000-8000-000000000002", "sys-sleep",
                                        "pane-settings://bluetooth", "script-/home/ann/bin/zz.sh",
                                        "shortcut-1234ABCD-0000", "tool"}));
}

TEST_F(SuggesterTest, FilesOpenedByAFoundAliasAreNotRepeated) {
    // "rep" matches the second alias exactly and the first by prefix, so their rows come in
    // reverse of the stored order. Neither counts as a specific answer, so the fallbacks still
    // appear.
    auto in = input("rep");
    in.aliases = {{uuidNumber(1), "report", "~/Documents/Report.PDF"},
                  {uuidNumber(2), "rep", "/Apps/Rep.app"}};
    // The first two hits have the same full paths as the aliases and are dropped. One alias is
    // stored with a tilde, so the match has to be made on the expanded path.
    in.fileHits = {hit("/home/ann/Documents/Report.PDF"), hit("/Apps/Rep.app"),
                   hit("/home/ann/Documents/rep.txt")};
    const auto rows = build(in);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"alias-00000000-0000-4000-8000-000000000002",
                                                   "alias-00000000-0000-4000-8000-000000000001",
                                                   "file-/home/ann/Documents/rep.txt", "fallback-g",
                                                   "fallback-claude", "fallback-gpt"}));
    // An app alias opens a record made on the spot.
    EXPECT_EQ(rows[0].title, "Rep");
    EXPECT_EQ(rows[0].subtitle, "Alias rep: /Apps/Rep.app");
    // Spelled out field by field because the payload is compared as a whole: size zero and the
    // current time stand in for values that no hit supplied.
    FileRecord app;
    app.path = "/Apps/Rep.app";
    app.name = "Rep.app";
    app.ext = "app";
    app.kind = FileKind::app;
    app.size = 0;
    app.modified = now;
    EXPECT_EQ(rows[0].payload, Suggestion::Payload(Suggestion::File{app}));
    EXPECT_EQ(rows[1].subtitle, "Alias report: ~/Documents/Report.PDF");
    // std::get throws if the payload is of another type, which fails the test. The upper-case
    // "PDF" must arrive as a lower-case extension and still give the right kind.
    const auto& file = std::get<Suggestion::File>(rows[1].payload).record;
    EXPECT_EQ(file.ext, "pdf");
    EXPECT_EQ(file.kind, FileKind::pdf);
    EXPECT_EQ(rows[2].subtitle, "~/Documents/rep.txt");
}

TEST_F(SuggesterTest, ApplicationsAreShownByTheirNameAndWhatTheyAreNotByTheirFile) {
    Hit app = hit("/home/ann/.local/share/applications/firefox-fake.desktop");
    // The kind marks it as an application. The stray hit below has the same extension but the
    // default kind, so the test separates the two criteria.
    app.record.kind = FileKind::app;
    Hit unnamed = hit("/usr/share/applications/broken.desktop");
    unnamed.record.kind = FileKind::app;
    Hit stray = hit("/home/ann/Downloads/other.desktop"); // an ordinary file
    // A local copy, so describeApp can be added to it. The new closure refers to locals of this
    // test, which outlive the build call below.
    RowSources sources = fakes.sources();
    std::vector<std::string> described;
    sources.describeApp = [&](const std::string& path) -> std::optional<RowSources::AppRow> {
        described.push_back(path);
        if (path == app.record.path) return RowSources::AppRow{"Firefox Web", "Browse the World Wide Web"};
        return std::nullopt;
    };
    auto in = input("fire");
    in.fileHits = {app, unnamed, stray};
    std::vector<Suggestion> rows;
    // "fire" is long enough for fallback rows, so the file rows are picked out by their id prefix
    // before counting.
    for (const Suggestion& row : Suggester::build(in, sources))
        if (row.id.rfind("file-", 0) == 0) rows.push_back(row);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, "file-" + app.record.path);
    EXPECT_EQ(rows[0].title, "Firefox Web");
    EXPECT_EQ(rows[0].subtitle, "Browse the World Wide Web");
    EXPECT_EQ(rows[0].payload, Suggestion::Payload(Suggestion::File{app.record}));
    // Without a name from the desktop the file's own name and folder stay.
    EXPECT_EQ(rows[1].title, "broken.desktop");
    EXPECT_EQ(rows[1].subtitle, "/usr/share/applications/broken.desktop");
    EXPECT_EQ(rows[2].title, "other.desktop");
    EXPECT_EQ(rows[2].subtitle, "~/Downloads/other.desktop");
    // Comparing the whole list also proves that each application is looked up once and in hit
    // order.
    EXPECT_EQ(described, (std::vector<std::string>{app.record.path, unnamed.record.path}))
        << "only applications are described";
}

TEST_F(SuggesterTest, AliasRows) {
    const RowSources sources = fakes.sources();
    // Called directly, without a build, so the row's contents can be checked apart from matching
    // and ordering.
    const auto web = Suggester::aliasRow({uuidNumber(5), "gh", "https://github.com"}, sources, now, home);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->id, "alias-00000000-0000-4000-8000-000000000005");
    EXPECT_EQ(web->title, "https://github.com");
    EXPECT_EQ(web->subtitle, "Alias gh: https://github.com");
    EXPECT_EQ(web->payload, Suggestion::Payload(Suggestion::WebSearch{"https://github.com"}));
    // An alias without an address has no row.
    EXPECT_FALSE(Suggester::aliasRow({uuidNumber(6), "x", ""}, sources, now, home));
    // An absent resolver must lead to no row; calling an empty std::function would throw.
    EXPECT_FALSE(Suggester::aliasRow({uuidNumber(6), "x", "/a"}, RowSources{}, now, home));
}

// ---------------------------------------------------------------- rows of each source

TEST_F(SuggesterTest, RowsOfEachSource) {
    auto in = input("zz");
    everySourceAnswers(in);
    in.clipboardText = "clip";
    // The list is copied out, changed and put back, so the text is replaced without touching the
    // other snippet fields.
    std::vector<Snippet> snippets = in.snippets.toVector();
    snippets[0].text = "Sent {date}\n\nfrom {clipboard}";
    in.snippets = std::move(snippets);
    in.fileHits = {hit("/home/ann/Documents/zz.pdf", false)};
    const auto rows = build(in);
    // Lookup by id keeps this test independent of the row order. Asking for a missing id creates a
    // default row, so a missing row shows as a failed comparison, not a crash.
    std::map<std::string, Suggestion> byId;
    for (const auto& row : rows)
        byId[row.id] = row;

    EXPECT_EQ(byId["calc"],
              (Suggestion{"calc", "42", "Press Return to copy", Suggestion::Calculation{"42"}}));
    // The subtitle folds the blank line into one space, while the payload keeps both line breaks
    // for pasting.
    EXPECT_EQ(byId["snip-00000000-0000-4000-8000-000000000003"],
              (Suggestion{"snip-00000000-0000-4000-8000-000000000003", "Signature",
                          "Snippet: Sent 2026-03-05 from clip",
                          Suggestion::Snippet{"Sent 2026-03-05\n\nfrom clip"}}));
    EXPECT_EQ(byId["sys-sleep"],
              (Suggestion{"sys-sleep", "Sleep", "Put the computer to sleep", Suggestion::System{"sleep"}}));
    // A pane opens through the same payload type as a web search, with its settings address.
    EXPECT_EQ(byId["pane-settings://bluetooth"],
              (Suggestion{"pane-settings://bluetooth", "Open Settings: Bluetooth", "Settings",
                          Suggestion::WebSearch{"settings://bluetooth"}}));
    // The title drops the script's extension and the subtitle shortens the home folder, but the
    // payload and id keep the full script.
    EXPECT_EQ(byId["script-/home/ann/bin/zz.sh"],
              (Suggestion{"script-/home/ann/bin/zz.sh", "Run zz", "Script: ~/bin/zz.sh",
                          Suggestion::Script{fakes.scriptHits[0]}}));
    EXPECT_EQ(byId["shortcut-1234ABCD-0000"], (Suggestion{"shortcut-1234ABCD-0000", "Run Zap", "Shortcut",
                                                          Suggestion::Shortcut{fakes.shortcutHits[0]}}));
    EXPECT_EQ(byId["tool"],
              (Suggestion{"tool", "ABC", "New UUID · Return to copy", Suggestion::Calculation{"ABC"}}));
    EXPECT_EQ(byId["hint-note"],
              (Suggestion{"hint-note", "Showing results for «zz»", "", Suggestion::Hint{}}));
    EXPECT_EQ(byId["file-/home/ann/Documents/zz.pdf"],
              (Suggestion{"file-/home/ann/Documents/zz.pdf", "zz.pdf", "~/Documents/zz.pdf",
                          Suggestion::File{in.fileHits[0].record}}));
}

TEST_F(SuggesterTest, QuickToolRowIdsAndPayloads) {
    struct Case {
        QuickTool tool;
        std::string id;
        Suggestion::Payload payload;
    };
    // The first tool has its last flag set, which changes the row id to "tool-secret". The second
    // has an empty text to copy, so its row becomes a plain hint instead of a calculation.
    for (const auto& c : std::vector<Case>{
             {{"k3#vQ", "Password · Return to copy", "k3#vQ", true},
              "tool-secret",
              Suggestion::Calculation{"k3#vQ"}},
             {{"3 words", "Count", "", false}, "tool", Suggestion::Hint{}},
         }) {
        fakes.tool = c.tool;
        const auto rows = build(input("anything"));
        ASSERT_EQ(rows.size(), 1u); // a quick tool keeps the fallbacks away
        EXPECT_EQ(rows[0].id, c.id);
        EXPECT_EQ(rows[0].payload, c.payload);
    }
}

TEST_F(SuggesterTest, DisabledActionsReachTheCommandSource) {
    auto in = input("sleep");
    in.disabledActions = {"sleep"};
    fakes.commands = {{"sleep", "Sleep", ""}};
    const auto rows = build(in);
    // The set must pass through unchanged; the next check then shows that its effect reaches the
    // rows.
    EXPECT_EQ(fakes.disabledSeen, in.disabledActions);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const auto& r) { return r.id == "sys-sleep"; }));
}

TEST_F(SuggesterTest, AskRows) {
    auto in = input("ask what is a kiwi");
    const auto rows = build(in);
    // These rows do not follow the input's fallbacks: "g" is missing although it is listed there,
    // and "ppl" is present although it is not. No fallback rows are added after them.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"ask-claude", "ask-gpt", "ask-ppl"}));
    EXPECT_EQ(rows[0].title, "Ask Claude");
    EXPECT_EQ(rows[0].subtitle, "what is a kiwi");
    EXPECT_EQ(rows[0].payload,
              Suggestion::Payload(Suggestion::WebSearch{"https://claude.ai/new?q=what%20is%20a%20kiwi"}));

    EXPECT_EQ(ids(build(input("ASK kiwi"))), (std::vector<std::string>{"ask-claude", "ask-gpt", "ask-ppl"}));
    // "ask" alone asks nothing, and falls back like any other three-letter text.
    EXPECT_EQ(ids(build(input("ask"))),
              (std::vector<std::string>{"fallback-g", "fallback-claude", "fallback-gpt"}));
    // The word must end after "ask"; a longer word that begins with it is ordinary text.
    EXPECT_EQ(ids(build(input("asking questions"))),
              (std::vector<std::string>{"fallback-g", "fallback-claude", "fallback-gpt"}));
}

// ---------------------------------------------------------------- fallbacks and limits

TEST_F(SuggesterTest, FallbacksAppearOnlyWhenNothingSpecificAnswered) {
    // The setup function gets both the fakes and the input, since some conditions lie in a source
    // and others, such as file hits, in the input.
    struct Case {
        const char* name;
        std::string typed;
        std::function<void(Fakes&, Suggester::Input&)> setUp;
        bool fallbacks;
    };
    // Length is counted in grapheme clusters after trimming. Three accented letters are six code
    // points but three characters and reach the minimum, while padded "lo" stays at two. Chinese
    // and Japanese text is let through from one character on; a single emoji is not.
    const std::vector<Case> cases{
        {"nothing else answers", "lorem ipsum", [](Fakes&, Suggester::Input&) {}, true},
        {"file hits do not stop them", "lorem ipsum",
         [](Fakes&, Suggester::Input& in) { in.fileHits = {hit("/l")}; }, true},
        {"a script row is no system row", "lorem ipsum",
         [](Fakes& f, Suggester::Input&) {
             f.scriptHits = {{"/bin/lorem", UserScript::Kind::executable}};
         },
         true},
        {"two characters", "lo", [](Fakes&, Suggester::Input&) {}, false},
        {"two characters padded", "  lo \n", [](Fakes&, Suggester::Input&) {}, false},
        {"three grapheme clusters", "e\u0301e\u0301e\u0301", [](Fakes&, Suggester::Input&) {}, true},
        {"two Chinese characters", "天气", [](Fakes&, Suggester::Input&) {}, true},
        {"one Japanese character", "空", [](Fakes&, Suggester::Input&) {}, true},
        {"one emoji is no Chinese", "\U0001F600", [](Fakes&, Suggester::Input&) {}, false},
        {"a calculation", "lorem ipsum",
         [](Fakes& f, Suggester::Input&) {
             f.calc = CalcResult{1, "1", CalcResult::Kind::math};
         },
         false},
        {"a quick tool", "lorem ipsum",
         [](Fakes& f, Suggester::Input&) {
             f.tool = QuickTool{"t", "s", "c", false};
         },
         false},
        {"a keyword web search", "g lorem", [](Fakes&, Suggester::Input&) {}, false},
        {"a system command", "lorem ipsum",
         [](Fakes& f, Suggester::Input&) {
             f.commands = {{"lock", "Lock Screen", ""}};
         },
         false},
        {"a settings page", "lorem ipsum",
         [](Fakes& f, Suggester::Input&) {
             f.panes = {{"Sound", "settings://sound"}};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case set and must come before the setup call. Assigning into
        // the same object keeps its address, so closures that captured it stay valid.
        fakes = Fakes{};
        auto in = input(c.typed);
        c.setUp(fakes, in);
        const auto rows = build(in);
        const bool any = std::any_of(rows.begin(), rows.end(),
                                     [](const auto& r) { return r.id.rfind("fallback-", 0) == 0; });
        EXPECT_EQ(any, c.fallbacks);
    }
}

TEST_F(SuggesterTest, FallbackRows) {
    auto in = input("  lorem\n ipsum  ");
    in.fallbacks = {"G", "nope", "gpt", "g"};
    in.webSearches.push_back({"nope", "Broken", "https://broken.example/", false}); // no "{query}"
    const auto rows = build(in);
    // "G" finds the "g" search and the id carries the search's own keyword; a search
    // without an address gives nothing; a second keyword for the same search adds nothing.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"fallback-g", "fallback-gpt"}));
    EXPECT_EQ(rows[0].title, "Search Google");
    // The subtitle folds the line break and the spaces, whereas the address below is made from the
    // trimmed query with its line break intact.
    EXPECT_EQ(rows[0].subtitle, "lorem ipsum");
    EXPECT_EQ(rows[1].title, "Ask ChatGPT");
    EXPECT_EQ(rows[0].payload,
              Suggestion::Payload(Suggestion::WebSearch{"https://www.google.com/search?q=lorem\n%20ipsum"}));

    const std::string longQuery(100, 'q');
    const auto cut = build(input(longQuery));
    ASSERT_FALSE(cut.empty());
    // The cut is at 70 characters including the ellipsis, which leaves 69 from the query.
    EXPECT_EQ(cut[0].subtitle, std::string(69, 'q') + "…");
}

TEST_F(SuggesterTest, LimitLeavesRoomForFallbacks) {
    struct Case {
        std::int64_t limit;
        std::size_t fallbackCount;
        std::size_t ordinary;
    };
    // The ordinary rows get the limit minus the fallbacks, but at least one: 8 and 2 give 6, 15
    // and 3 give 12, while 3 and 3 would give 0 and are raised to 1. The total can thus exceed the
    // limit, four rows for a limit of 3, and a negative limit behaves like a small one.
    for (const auto c :
         {Case{8, 2, 6}, Case{3, 3, 1}, Case{8, 0, 8}, Case{0, 0, 1}, Case{-4, 3, 1}, Case{15, 3, 12}}) {
        SCOPED_TRACE(c.limit);
        auto in = input("lorem ipsum");
        std::vector<std::string> fallbacks = in.fallbacks.toVector();
        // The counts in the table go up to three, the length of the list, so this just shortens it
        // and adds no empty keywords.
        fallbacks.resize(c.fallbackCount);
        in.fallbacks = std::move(fallbacks);
        // Twenty hits exceed the largest expected count of 12, so the limit, not a lack of files,
        // decides how many rows appear.
        for (int i = 0; i < 20; ++i)
            in.fileHits.push_back(hit("/f/" + std::to_string(i), false));
        in.limit = c.limit;
        const auto rows = build(in);
        ASSERT_EQ(rows.size(), c.ordinary + c.fallbackCount);
        // The last ordinary row has the matching file number, which shows that the cut is made at
        // the end of the list.
        EXPECT_EQ(rows[c.ordinary - 1].id, "file-/f/" + std::to_string(c.ordinary - 1));
        // With no fallbacks this index would lie past the end of the rows.
        if (c.fallbackCount) {
            EXPECT_EQ(rows[c.ordinary].id, "fallback-g");
        }
    }
}

// The note over the file rows is no result: with the room the fallbacks leave, a matching
// file is still shown under it, and a note whose files are all cut goes with them.
TEST_F(SuggesterTest, TheFileNoteTakesNoRoomAndNeverStandsAlone) {
    struct Case {
        const char* name;
        std::int64_t limit;
        bool snippet;
        std::vector<std::string> ordinary;
    };
    // Three fallbacks are taken off each limit first: 4 leaves one place and 5 leaves two. The
    // note uses none of them. In the third case the snippet fills the only place, so no file
    // remains and the note goes too.
    const std::vector<Case> cases{
        {"room for one row", 4, false, {"hint-note", "file-/f/0"}},
        {"room for two rows", 5, false, {"hint-note", "file-/f/0", "file-/f/1"}},
        {"a snippet takes the only room", 4, true, {"snip-" + uuidNumber(3).text()}},
        {"a snippet and a file", 5, true, {"snip-" + uuidNumber(3).text(), "hint-note", "file-/f/0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes = Fakes{};
        auto in = input("harbour warehouse");
        // The limits in the table are worked out for three fallbacks, so a different number would
        // make the expected rows meaningless.
        ASSERT_EQ(in.fallbacks.size(), 3u);
        in.note = "Showing files with these words inside";
        in.fileHits = {hit("/f/0", false), hit("/f/1", false)};
        // The snippet's keyword begins with the typed text, which is what the fake snippet search
        // looks for.
        if (c.snippet) in.snippets = {{uuidNumber(3), "harbour warehouse plan", "Harbour", "text"}};
        in.limit = c.limit;
        const auto rows = build(in);
        std::vector<std::string> expected = c.ordinary;
        for (const char* fallback : {"fallback-g", "fallback-claude", "fallback-gpt"})
            expected.push_back(fallback);
        EXPECT_EQ(ids(rows), expected);
    }
}

TEST_F(SuggesterTest, EachSourceIsAskedForItsOwnLimit) {
    auto in = input("zz");
    everySourceAnswers(in);
    // One pane more than the expected three, because this source cannot be told a limit. The
    // fourth must be the one that is dropped.
    fakes.panes = {{"A", "s://a"}, {"B", "s://b"}, {"C", "s://c"}, {"D", "s://d"}};
    const auto rows = build(in);
    // These limits are fixed per source and stay at three although the input's own limit is 100.
    EXPECT_EQ(fakes.limits["aliases"], 3u);
    EXPECT_EQ(fakes.limits["snippets"], 3u);
    EXPECT_EQ(fakes.limits["scripts"], 3u);
    EXPECT_EQ(fakes.limits["shortcuts"], 3u);
    EXPECT_EQ(
        std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.id.rfind("pane-", 0) == 0; }),
        3);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const auto& r) { return r.id == "pane-s://d"; }));
}

TEST_F(SuggesterTest, MissingSourcesAnswerNothing) {
    Suggester::Input in = input("lorem ipsum");
    in.fileHits = {hit("/a.txt")};
    // The text is long enough for fallbacks, but without a source that makes their addresses none
    // can be built. The file row needs no source and remains.
    EXPECT_EQ(ids(Suggester::build(in, RowSources{})), (std::vector<std::string>{"file-/a.txt"}));
    in.input = "clip";
    // A missing clip search is treated like an empty history, so the hint still appears.
    in.clips = nullptr;
    EXPECT_EQ(ids(Suggester::build(in, RowSources{})), (std::vector<std::string>{"hint-clip"}));
}

TEST_F(SuggesterTest, RowTextsFollowTheLanguage) {
    l10n::setLanguage("de");
    fakes.history = {{uuidNumber(10), "notes", now.adding(-300), std::nullopt, true}};
    auto in = input("clip");
    in.locale = "de";
    const auto rows = build(in);
    // The language is set outside the fixture, so it has to be put back by hand. This happens
    // before the assertions because a failing ASSERT leaves the test at once and later tests would
    // then run in German.
    l10n::setLanguage("en");
    ASSERT_EQ(rows.size(), 1u);
    // Fixes just the translated word for the pinned state. The age that follows is merely required
    // to differ from the English wording.
    EXPECT_EQ(rows[0].subtitle.rfind("Angeheftet, ", 0), 0u) << rows[0].subtitle;
    EXPECT_NE(rows[0].subtitle, "Angeheftet, 5 min. ago");
}

// ---------------------------------------------------------------- text helpers

TEST(SuggesterText, OneLine) {
    const std::string accented = "e\u0301"; // two scalars, one character
    std::string hundredAccented, eightyNineAccented;
    for (int i = 0; i < 100; ++i)
        hundredAccented += accented;
    for (int i = 0; i < 89; ++i)
        eightyNineAccented += accented;
    std::string flags;
    // Each flag is one character made of two code points, so a cut that counts code points could
    // split a pair.
    for (int i = 0; i < 91; ++i)
        flags += "\U0001F1E9\U0001F1EA";

    // The maximum counts characters and includes the ellipsis: 100 letters at 90 become 89 plus
    // the ellipsis, while exactly 90 stay whole. At 1 just the ellipsis fits, at 0 nothing does.
    // The no-break space and the line separator are folded like ordinary whitespace.
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases{
        {"a\n\n b", 70, "a b"},
        {" \t lead and trail \r\n", 70, "lead and trail"},
        {"tab\there\u00A0nbsp\u2028sep", 70, "tab here nbsp sep"},
        {std::string(100, 'x'), 90, std::string(89, 'x') + "…"},
        {std::string(90, 'x'), 90, std::string(90, 'x')},
        {hundredAccented, 90, eightyNineAccented + "…"},
        {hundredAccented, 100, hundredAccented},
        {"abc", 1, "…"},
        {"abc", 0, ""},
        {"", 10, ""},
    };
    for (const auto& [in, max, expected] : cases)
        EXPECT_EQ(Suggester::oneLine(in, max), expected) << in;

    // Of 91 flags, 89 remain and the ellipsis makes 90 characters. The second check proves that
    // the kept flags are whole.
    const std::string cutFlags = Suggester::oneLine(flags, 90);
    EXPECT_EQ(text::graphemeCount(cutFlags), 90u);
    EXPECT_EQ(text::graphemePrefix(cutFlags, 89), text::graphemePrefix(flags, 89));
}

TEST(SuggesterText, AgeOfAClip) {
    // The step from "just now" to minutes lies between 89 and 90 seconds. A negative age is a clip
    // dated after now, for instance after the clock was set back, and counts as new.
    const std::vector<std::pair<double, std::string>> cases{
        {0, "just now"},    {89, "just now"},       {-3600, "just now"}, // in the future
        {90, "1 min. ago"}, {5 * 60, "5 min. ago"}, {3 * 3600 + 59, "3 hr. ago"}, {2 * 86400, "2 days ago"},
    };
    for (const auto& [ago, expected] : cases)
        EXPECT_EQ(Suggester::relative(now.adding(-ago), now, "en"), expected) << ago;
    EXPECT_NE(Suggester::relative(now.adding(-300), now, "de"), "5 min. ago");
    // An unknown locale must still give some text; which wording is left open.
    EXPECT_FALSE(Suggester::relative(now.adding(-300), now, "zz-not-a-locale").empty());
}

TEST(SuggesterText, ShortenedPath) {
    EXPECT_EQ(Suggester::shortenedPath("/home/ann/Documents/a.txt", "/home/ann"), "~/Documents/a.txt");
    // A trailing slash on the home folder must not change the result.
    EXPECT_EQ(Suggester::shortenedPath("/home/ann/Documents/a.txt", "/home/ann/"), "~/Documents/a.txt");
    // The home folder has to end at a path separator, otherwise "/home/anna" would be shortened to
    // "~a".
    EXPECT_EQ(Suggester::shortenedPath("/home/anna/a.txt", "/home/ann"), "/home/anna/a.txt");
    // The home folder itself stays as it is; just paths below it are shortened.
    EXPECT_EQ(Suggester::shortenedPath("/home/ann", "/home/ann"), "/home/ann");
    // An empty home turns the shortening off. Taken as a prefix it would match every path and give
    // "~/srv/a".
    EXPECT_EQ(Suggester::shortenedPath("/srv/a", ""), "/srv/a");
}

} // namespace
} // namespace tarvello
