/*
 * Feeds hand-written listings to the parser and checks which lines become a name with its
 * identifier and which are dropped without an error. It then checks the step before parsing, where
 * the result of a finished run decides whether its output counts at all, so a failed run can be
 * told apart from an empty list. The last tests cover a system without shortcuts and the command
 * line that runs a single one.
 */
#include "Actions/ShortcutsList.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

// 36 characters; the table cuts the last one off and puts a G there to get an identifier that is
// wrong in one place only.
const std::string uuid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

TEST(ShortcutsListTests, ReadsNameAndIdentifierOfEachLine) {
    struct Case {
        const char* label;
        std::string listing;
        std::vector<ShortcutItem> expected;
    };
    // An entry needs a name, a space, and a closing pair of parentheses at the end of the line
    // with at least eight hexadecimal digits or hyphens inside. Only the last pair is the
    // identifier, so "My (Work) Flow" keeps its own. Lines that do not fit are skipped one by one,
    // which is how headers and error messages drop out.
    const Case cases[] = {
        {"plain", "Morning (" + uuid + ")\n", {{"Morning", uuid}}},
        {"name with parentheses", "My (Work) Flow (" + uuid + ")", {{"My (Work) Flow", uuid}}},
        {"eight characters", "Short (abcdef01)", {{"Short", "abcdef01"}}},
        {"only hyphens", "Dashes (--------)", {{"Dashes", "--------"}}},
        {"seven characters", "Short (abcdef0)", {}},
        {"empty name", " (" + uuid + ")", {}},
        {"no space before the parenthesis", "Name(" + uuid + ")", {}},
        {"word after the parenthesis", "Name (" + uuid + ") extra", {}},
        {"not hexadecimal", "Name (" + uuid.substr(0, 35) + "G)", {}},
        {"space inside the parentheses", "Name ( " + uuid + ")", {}},
        {"spaces and tabs around the name", " \t Name \t (" + uuid + ")\t ", {{"Name", uuid}}},
        {"spaces around the line", " \t Tidy Up (" + uuid + ")\t ", {{"Tidy Up", uuid}}},
        {"crlf and blank lines",
         "A (" + uuid + ")\r\n\r\n\r\nB (abcdef01)\r\n",
         {{"A", uuid}, {"B", "abcdef01"}}},
        {"duplicates kept", "A (abcdef01)\nA (abcdef01)", {{"A", "abcdef01"}, {"A", "abcdef01"}}},
        {"header and messages skipped", "Shortcuts:\nA (abcdef01)\nerror: something\n", {{"A", "abcdef01"}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ShortcutsList::parse(c.listing), c.expected);
    }
}

TEST(ShortcutsListTests, NameIsTrimmedBeforeTheIdentifier) {
    // Spaces between the name and " (" belong to the name and are trimmed away.
    EXPECT_EQ(ShortcutsList::parse("Name   (abcdef01)"), (std::vector<ShortcutItem>{{"Name", "abcdef01"}}));
}

TEST(ShortcutsListTests, ListingCutAtTheLimitLosesOnlyTheCutLine) {
    std::string listing;
    while (listing.size() < ActionRunner::keepBytes)
        listing += "Shortcut (" + uuid + ")\n";
    // Cuts the listing at the number of bytes the runner keeps, usually in the middle of a line.
    // Such a line has lost its closing parenthesis and is skipped.
    const std::string kept = listing.substr(0, ActionRunner::keepBytes);
    const auto items = ShortcutsList::parse(kept);
    const std::size_t lineLength = ("Shortcut (" + uuid + ")\n").size();
    // A line is 10 + 36 + 2 = 48 bytes, and the division counts the complete ones. A limit that
    // cut off nothing but the last line break would leave one more readable entry than this.
    EXPECT_EQ(items.size(), ActionRunner::keepBytes / lineLength);
}

TEST(ShortcutsListTests, OnlyASucceededListingReplacesTheList) {
    ActionRunner::Output ok;
    ok.status = 0;
    ok.stdout = "A (abcdef01)\n";
    EXPECT_EQ(ShortcutsList::fromListing(ok), (std::vector<ShortcutItem>{{"A", "abcdef01"}}));

    ActionRunner::Output empty;
    empty.status = 0;
    // A run that succeeds without output gives an empty list, not nullopt: the user has no
    // shortcuts, and the old list must go.
    EXPECT_EQ(ShortcutsList::fromListing(empty), std::vector<ShortcutItem>{});

    // The first two copies keep the readable listing, so only the status or the timeout flag can
    // be the reason for refusing them. The timed-out one even has status 0.
    ActionRunner::Output failed = ok;
    failed.status = 1;
    ActionRunner::Output timedOut = ok;
    timedOut.timedOut = true;
    ActionRunner::Output notStarted;
    notStarted.launchError = "/usr/bin/shortcuts: No such file or directory";
    for (const auto& output : {failed, timedOut, notStarted})
        EXPECT_FALSE(ShortcutsList::fromListing(output));
}

TEST(ShortcutsListTests, NoShortcutsOnThisSystem) {
    EXPECT_FALSE(ShortcutsList::isAvailable());
    EXPECT_EQ(ShortcutsList::list(), std::vector<ShortcutItem>{});
    // The identifiers have to be requested, because the parser drops lines without them.
    EXPECT_EQ(ShortcutsList::listingArguments(), (std::vector<std::string>{"list", "--show-identifiers"}));
}

TEST(ShortcutsListTests, Invocation) {
    const ShortcutItem item{"Morning", uuid};
    const Invocation expected{"/usr/bin/shortcuts",
                              {"run", uuid, "--output-path", "/tmp/tarvello-shortcut-X.txt"}};
    // The shortcut is run by its identifier and not by its name, since names may occur twice in a
    // listing.
    EXPECT_EQ(item.invocation("/tmp/tarvello-shortcut-X.txt"), expected);
}

} // namespace
} // namespace tarvello
