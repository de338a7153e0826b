/*
 * Checks which alias keywords and targets are accepted, what address, path and name a target
 * gives, and which aliases a query finds. The validation tests hand AliasEngine a fake PathTest,
 * so its answers about files, programs and application folders come from fixed lists. problem
 * judges keyword and target when an alias is entered, whereas openingProblem refuses only what
 * must not be opened, so a missing document fails the first and passes the second. The resolution
 * and search tests need no fake and work on UserAlias values directly.
 */
#include "Actions/AliasEngine.h"

#include "Localization/Localization.h"
#include "Support/Paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvello {
namespace {

using AliasEngine::Problem;

// A file system of a few known paths under the home folder "/home/me".
class FakePaths final : public PathTest {
  public:
    // Existing paths, folders included, in the form full returns: absolute and without a closing
    // slash. An entry written with "~" or a slash at the end would never be found.
    std::set<std::string> files;
    // Paths that count as programs. They are listed in files as well, since a program also exists.
    std::set<std::string> programs;
    std::vector<std::string> applicationFolders{"/usr/share/applications",
                                                "/home/me/.local/share/applications"};

    bool exists(std::string_view path) const override { return files.count(full(path)) > 0; }
    bool isProgram(std::string_view path) const override { return programs.count(full(path)) > 0; }
    // The path is standardised before the comparison.
    // "/usr/share/applications/../../../home/me/Downloads/evil.desktop" begins like an application
    // folder but resolves to /home/me/Downloads/evil.desktop, and so lies outside.
    bool isInApplicationFolder(std::string_view path) const override {
        const std::string file = full(path);
        for (const auto& folder : applicationFolders)
            if (paths::isStrictlyUnder(file, folder)) return true;
        return false;
    }

  private:
    // Brings each query into the form the sets use, with a fixed home folder so that results do
    // not depend on who runs the tests: "~/Projects/" becomes "/home/me/Projects".
    static std::string full(std::string_view path) {
        return paths::standardize(paths::expandTilde(path, "/home/me"));
    }
};

// Every alias made here has the same default id, so the tests tell aliases apart by keyword or
// target.
UserAlias alias(const char* keyword, const char* target = "https://example.com") {
    return UserAlias{Uuid{}, keyword, target};
}

// Keeps the order of the list, so comparing the result checks the ranking as well as the matches.
std::vector<std::string> keywordsOf(const std::vector<UserAlias>& aliases) {
    std::vector<std::string> keywords;
    for (const auto& a : aliases)
        keywords.push_back(a.keyword);
    return keywords;
}

class AliasValidation : public ::testing::Test {
  protected:
    void SetUp() override {
        // evil.desktop is listed so that it is refused for its place and not for being missing.
        // The paths for the missing cases, such as ~/gone.txt, are simply left out.
        paths.files = {"/home/me/Documents/report.pdf",
                       "/home/me/Downloads/evil.desktop",
                       "/usr/share/applications/firefox.desktop",
                       "/home/me/.local/share/applications/mine.desktop",
                       "/home/me/bin/backup.sh",
                       "/opt/Tool.AppImage",
                       "/media/me/USB/report.pdf",
                       "/home/me/Projects"};
        paths.programs = {"/home/me/bin/backup.sh", "/opt/Tool.AppImage"};
    }
    FakePaths paths;
    // The one keyword already taken, which "GH" and " gh " must both run into.
    std::vector<UserAlias> existing{alias("gh", "https://github.com")};
};

// Shows the order of the checks as well as their results. The keyword is trimmed and compared
// without regard to case, then the target is trimmed and judged. A path has to exist before the
// launcher rule applies: /nowhere/Tool.desktop is reported as missing although it also lies
// outside the application folders. Spaces around a keyword are fine, while one inside it is not.
TEST_F(AliasValidation, Table) {
    struct Case {
        const char* keyword;
        const char* target;
        std::optional<Problem> expected;
    };
    const Case cases[] = {
        {"", "https://x.test", Problem::keyword},
        {"   ", "https://x.test", Problem::keyword},
        {" my alias ", "https://x.test", Problem::keyword},
        {"my\talias", "https://x.test", Problem::keyword},
        {"no\u00A0break", "https://x.test", Problem::keyword}, // any Unicode white space
        {"GH", "https://x.test", Problem::keywordTaken},
        {" gh ", "notes.txt", Problem::keywordTaken}, // the keyword is judged first
        {" docs ", "https://docs.test", std::nullopt},
        {"docs", "  https://docs.test/a b \n", std::nullopt},
        {"docs", "HTTPS://localhost/docs", std::nullopt},
        {"docs", "https://", Problem::target},
        {"docs", "ftp://localhost", Problem::target},
        {"docs", "notes.txt", Problem::target},
        {"docs", "", Problem::target},
        {"docs", "~/gone.txt", Problem::missing},
        {"docs", "/nowhere/Tool.desktop", Problem::missing},
        {"docs", "~/Documents/report.pdf", std::nullopt},
        {"docs", "~/Projects/", std::nullopt},
        {"docs", "/media/me/USB/report.pdf", std::nullopt},
        {"docs", "/usr/share/applications/firefox.desktop", std::nullopt},
        {"docs", "~/.local/share/applications/mine.desktop", std::nullopt},
        // Opening these would run a program.
        {"docs", "~/Downloads/evil.desktop", Problem::launcherOutsideApps},
        {"docs", "/usr/share/applications/../../../home/me/Downloads/evil.desktop",
         Problem::launcherOutsideApps},
        {"docs", "~/bin/backup.sh", Problem::executable},
        {"docs", "/opt/Tool.AppImage", Problem::executable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " → " + c.target);
        EXPECT_EQ(AliasEngine::problem(c.keyword, c.target, existing, paths), c.expected);
    }
}

// Existence plays no part in this rule. /media/me/Gone/evil.desktop is refused for its place
// although it is not there, unlike in the table above, and "notes.txt", no valid target for a new
// alias, passes too. The target is trimmed first, so blanks around ~/bin/backup.sh do not hide the
// program.
TEST_F(AliasValidation, TheOpeningRuleAloneRefusesProgramsAndStrayLaunchersOnly) {
    struct Case {
        const char* target;
        std::optional<Problem> expected;
    };
    const Case cases[] = {
        {"https://x.test", std::nullopt},
        {"~/Documents/report.pdf", std::nullopt},
        {"/usr/share/applications/firefox.desktop", std::nullopt},
        // Not there now (a drive not connected): no reason to refuse, it may come back.
        {"/media/me/Gone/report.pdf", std::nullopt},
        {"notes.txt", std::nullopt},
        {"~/Downloads/evil.desktop", Problem::launcherOutsideApps},
        {"/media/me/Gone/evil.desktop", Problem::launcherOutsideApps},
        {" ~/bin/backup.sh\n", Problem::executable},
        {"/opt/Tool.AppImage", Problem::executable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AliasEngine::openingProblem(c.target, paths), c.expected) << c.target;
}

TEST_F(AliasValidation, AWebAddressIsNeverLookedUp) {
    // With no file left, any lookup of the address as a path would end in Problem::missing.
    paths.files.clear();
    EXPECT_EQ(AliasEngine::problem("docs", "https://docs.test", {}, paths), std::nullopt);
    EXPECT_EQ(AliasEngine::targetProblem("https://docs.test", paths), std::nullopt);
}

TEST(AliasMessages, OnePerProblem) {
    const std::pair<Problem, const char*> cases[] = {
        {Problem::keyword, "The alias is one word, with no spaces."},
        {Problem::keywordTaken, "That alias is already used."},
        {Problem::target,
         "Enter a web address that starts with http:// or https://, or choose an app or file."},
        {Problem::missing, "That file is not on this computer."},
        {Problem::launcherOutsideApps,
         "That app launcher is not in an applications folder, and opening it would "
         "run a program. Choose an installed app instead."},
        {Problem::executable,
         "That file is a program, and opening it would run it. Choose an app, a document or a "
         "folder instead."},
    };
    // This comparison needs the language to be English when the test starts.
    for (const auto& [problem, text] : cases)
        EXPECT_EQ(AliasEngine::message(problem), text);

    for (const char* language : {"de", "ja", "zh-Hans"}) {
        l10n::setLanguage(language);
        // A message with no translation that fell back to the English text would be equal and fail
        // here.
        for (const auto& [problem, text] : cases)
            EXPECT_NE(AliasEngine::message(problem), text) << language;
    }
    // The language is shared by the whole process, and tests that run later compare English texts.
    l10n::setLanguage("en");
}

TEST(AliasWebAddress, Test) {
    const std::pair<const char*, bool> cases[] = {
        {"https://localhost/docs", true},  {"HTTPS://localhost/docs", true}, // the prefix test ignores case
        {"http://example.com:8080", true}, {"https://bücher.de", true},      {"https://", false}, // no host
        {" https://localhost", false}, // nothing is trimmed
        {"ftp://localhost", false},        {"https://exa mple.com", false},  {"www.example.com", false},
        {"/home/me/file", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AliasEngine::isWebAddress(text), expected) << text;
}

// A web address gives the kind url, a path ending in .desktop in any case gives app, even with a
// closing slash, and everything else is a file. Addresses are percent-encoded byte by byte in
// UTF-8: a space becomes %20, "Ü" becomes %C3%9C, and "#" becomes %23, since it would otherwise
// start a fragment. The display name is the last part of the path, without .desktop for apps. A
// relative path such as "notes.txt" has no address at all.
TEST(AliasResolution, KindAddressAndName) {
    struct Case {
        const char* target;
        UserAlias::Kind kind;
        std::optional<std::string> url;
        const char* displayName;
        const char* path;
    };
    using K = UserAlias::Kind;
    const Case cases[] = {
        {"https://example.com/a b", K::url, "https://example.com/a%20b", "https://example.com/a b", ""},
        {"HTTPS://localhost/docs", K::url, "HTTPS://localhost/docs", "HTTPS://localhost/docs", ""},
        {"/usr/share/applications/org.gnome.Nautilus.desktop", K::app,
         "file:///usr/share/applications/org.gnome.Nautilus.desktop", "org.gnome.Nautilus",
         "/usr/share/applications/org.gnome.Nautilus.desktop"},
        {"/usr/share/applications/firefox.DESKTOP", K::app, "file:///usr/share/applications/firefox.DESKTOP",
         "firefox", "/usr/share/applications/firefox.DESKTOP"},
        {"~/.local/share/applications/mine.desktop/", K::app,
         "file:///home/me/.local/share/applications/mine.desktop", "mine",
         "/home/me/.local/share/applications/mine.desktop"},
        {"~/Documents/report.pdf", K::file, "file:///home/me/Documents/report.pdf", "report.pdf",
         "/home/me/Documents/report.pdf"},
        {"~/My Folder/", K::file, "file:///home/me/My%20Folder", "My Folder", "/home/me/My Folder"},
        {"/srv/Ünïcode #1.txt", K::file, "file:///srv/%C3%9Cn%C3%AFcode%20%231.txt", "Ünïcode #1.txt",
         "/srv/Ünïcode #1.txt"},
        {"~", K::file, "file:///home/me", "~", "/home/me"},
        {"notes.txt", K::file, std::nullopt, "notes.txt", "notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const UserAlias a = alias("k", c.target);
        EXPECT_EQ(a.kind(), c.kind);
        EXPECT_EQ(a.url("/home/me"), c.url);
        EXPECT_EQ(a.displayName(), c.displayName);
        // For web addresses the path column is only a filler, so it is not compared.
        if (c.kind != K::url) {
            EXPECT_EQ(a.path("/home/me"), c.path);
        }
    }
}

// The query is trimmed and case is ignored. One character finds only a keyword equal to it, so "G"
// gives "g" but not "gh" or "gmail"; from two characters on, the start of a keyword is enough.
TEST(AliasSearch, Table) {
    const std::vector<UserAlias> list = {alias("gmail"), alias("gh"), alias("Gh2"), alias("g")};
    using Keywords = std::vector<std::string>;
    struct Case {
        const char* query;
        Keywords expected;
    };
    const Case cases[] = {
        {"gh", {"gh", "Gh2"}}, {"G", {"g"}}, // one character: exact keywords only
        {" gm ", {"gmail"}},   {"GMAIL\n", {"gmail"}}, {"", {}}, {"  ", {}}, {"x", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keywordsOf(AliasEngine::search(c.query, list, 3)), c.expected) << c.query;

    // Sorted without regard to case. Plain byte order would put the capitals first and give DOG,
    // Dot, docs.
    EXPECT_EQ(keywordsOf(AliasEngine::search("do", {alias("Dot"), alias("docs"), alias("DOG")}, 3)),
              (Keywords{"docs", "DOG", "Dot"}));
    // Both keywords equal the query when case is ignored, so nothing but their place in the list
    // can order them. This needs a stable sort.
    const std::vector<UserAlias> twins = {alias("Docs", "https://a.test"), alias("docs", "https://b.test")};
    const auto found = AliasEngine::search("docs", twins, 3);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].target, "https://a.test"); // equal ones keep their list order
    EXPECT_EQ(found[1].target, "https://b.test");
    EXPECT_TRUE(AliasEngine::search("docs", twins, 0).empty());
    // None of these keywords is exactly "d", so the one-character rule leaves nothing.
    EXPECT_TRUE(AliasEngine::search("d", {alias("docs"), alias("dz"), alias("da")}, 3).empty());
    // "da" stands last in the list yet comes first in the result, so the limit must be applied
    // after sorting. "dab" also matches, but sorts after "daa" and falls to the limit of 2.
    EXPECT_EQ(
        keywordsOf(AliasEngine::search("da", {alias("docs"), alias("dab"), alias("daa"), alias("da")}, 2)),
        (Keywords{"da", "daa"})); // the exact keyword first, then the limit
    // Canonically equivalent keywords are equal.
    EXPECT_EQ(
        keywordsOf(AliasEngine::search("cafe\xCC\x81", {alias("caf\xC3\xA9s"), alias("Caf\xC3\xA9")}, 3)),
        (Keywords{"Caf\xC3\xA9", "caf\xC3\xA9s"}));
}

} // namespace
} // namespace tarvello
