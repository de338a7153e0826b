/*
 * Pins which user scripts and shortcuts a typed text finds, and in what order. Small helpers build
 * script values from plain names and turn the results back into names, so each case reads as a
 * query and a ranked list. Both searches share the idea of lead words that list everything, but
 * each has its own set of them. The lists are passed in and nothing is read from disk by the tests
 * themselves.
 */
#include "Actions/UserActionSearch.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

// The directory and ".sh" are added here, and the tests expect UserScript::name() to take them off
// again; the names must therefore contain no slash.
std::vector<UserScript> scriptsNamed(const std::vector<std::string>& names) {
    std::vector<UserScript> scripts;
    for (const auto& name : names)
        scripts.push_back({"/home/u/Scripts/" + name + ".sh", UserScript::Kind::shell});
    return scripts;
}

std::vector<std::string> namesOf(const std::vector<UserScript>& scripts) {
    std::vector<std::string> names;
    for (const auto& s : scripts)
        names.push_back(s.name());
    return names;
}

using Names = std::vector<std::string>;

TEST(UserActionSearchTests, ScriptsInRankOrder) {
    const auto scripts = scriptsNamed({"Backup", "Photo Backup", "bak", "Zebra"});
    struct Case {
        const char* query;
        std::size_t limit;
        Names expected;
    };
    // A lead word alone ("script", "scripts", "run") lists the scripts in their given order, up to
    // the limit. After one, a single letter is enough, so "script b" finds three scripts where "b"
    // finds none. "scriptx" is no lead word, only a name that does not exist.
    const Case cases[] = {
        {"ba", 3, {"Backup", "bak", "Photo Backup"}},
        {"b", 3, {}},
        {"script b", 3, {"Backup", "bak", "Photo Backup"}},
        {"script", 3, {"Backup", "Photo Backup", "bak"}},
        {"scripts", 3, {"Backup", "Photo Backup", "bak"}},
        {"run", 3, {"Backup", "Photo Backup", "bak"}},
        {"  RUN\t", 2, {"Backup", "Photo Backup"}},
        {"Script  BACKUP", 3, {"Backup", "Photo Backup"}},
        {"scriptx", 3, {}},
        {"zeb", 3, {"Zebra"}},
        {"ba", 1, {"Backup"}},
        {"photo backup", 3, {"Photo Backup"}},
        {"o backup", 3, {}}, // a space can only match whole names or their beginnings
        {"nothing", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(namesOf(UserActionSearch::scripts(c.query, scripts, c.limit)), c.expected);
    }
}

TEST(UserActionSearchTests, WholeNameBeforeBeginningBeforeWord) {
    const auto scripts = scriptsNamed({"Backup", "Old Back", "Back", "back-up"});
    // Back equals the query; Backup and back-up begin with it and keep their list order; Old Back
    // has it only as a later word.
    EXPECT_EQ(namesOf(UserActionSearch::scripts("back", scripts, 10)),
              (Names{"Back", "Backup", "back-up", "Old Back"}));
    // Words are runs of letters and digits: "up" is a word of "back-up".
    EXPECT_EQ(namesOf(UserActionSearch::scripts("up", scripts, 10)), (Names{"back-up"}));
    // "k-u" occurs inside "back-up" but neither begins the name nor is a word, so it does not
    // count.
    EXPECT_EQ(namesOf(UserActionSearch::scripts("k-u", scripts, 10)), (Names{}));
    EXPECT_EQ(namesOf(UserActionSearch::scripts("back-", scripts, 10)), (Names{"back-up"}));
}

TEST(UserActionSearchTests, NamesAreComparedWithoutCaseAndAsUnicode) {
    const auto scripts = scriptsNamed({"Événement", "Zebra"});
    // Three letters begin the name, with upper and lower case swapped, so ignoring case has to
    // work beyond ASCII.
    EXPECT_EQ(namesOf(UserActionSearch::scripts("éVÉ", scripts, 3)), (Names{"Événement"}));
    // A decomposed query matches the composed name.
    EXPECT_EQ(namesOf(UserActionSearch::scripts("e\u0301ve\u0301", scripts, 3)), (Names{"Événement"}));
}

TEST(UserActionSearchTests, ShortcutsHaveTheirOwnLeadWords) {
    const std::vector<ShortcutItem> shortcuts{
        {"Run Backup", "aaaaaaaa"}, {"Morning", "bbbbbbbb"}, {"Rundown", "cccccccc"}};
    auto names = [&](const char* query) {
        std::vector<std::string> out;
        for (const auto& s : UserActionSearch::shortcuts(query, shortcuts, 3))
            out.push_back(s.name);
        return out;
    };
    // All three in list order, none of which contains the word "shortcut".
    EXPECT_EQ(names("shortcut"), (Names{"Run Backup", "Morning", "Rundown"}));
    EXPECT_EQ(names("shortcuts mor"), (Names{"Morning"}));
    EXPECT_EQ(names("run"), (Names{"Run Backup", "Rundown"})); // not a lead word here
    EXPECT_EQ(names("script"), (Names{}));
}

TEST(UserActionSearchTests, EmptyListGivesNothing) {
    // A lead word with nothing to list and an ordinary query both give an empty result.
    EXPECT_TRUE(UserActionSearch::scripts("script", {}, 3).empty());
    EXPECT_TRUE(UserActionSearch::scripts("backup", {}, 3).empty());
}

} // namespace
} // namespace tarvello
