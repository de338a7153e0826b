/*
 * Pins how typed text becomes rows for system actions, for quitting applications and for settings
 * pages, and what a row leads to afterwards. commands() and panes() turn the text into rows; an
 * action's id then goes to confirmation(), directConfirmation(), plan(), describe() and symbol(),
 * while a page's address goes to paneCommand(). The tests look only at the values returned. Many
 * of them compare English texts, so the interface language is state they share, and the tests that
 * change it use a fixture that puts it back.
 */
#include "Actions/SystemCommands.h"

#include "Localization/Localization.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tarvello {
namespace {

using namespace SystemCommands;
using Ids = std::vector<std::string>;
using ToolRun = SystemCommands::Run; // "Run" alone means the test's own Run() in a test body

// Keeps the order of the rows, so a comparison with a list of ids checks the ranking as well as
// the matches.
Ids idsOf(const std::vector<Command>& commands) {
    Ids ids;
    for (const auto& command : commands)
        ids.push_back(command.id);
    return ids;
}

Ids titlesOf(const std::vector<Pane>& panes) {
    Ids titles;
    for (const auto& pane : panes)
        titles.push_back(pane.title);
    return titles;
}

// The second field is what ends up behind "quit:" in a row's id; "calc" shows that it need not end
// in ".desktop". The order matters too: Firefox stands before Files, and "quit fi" expects them in
// that order.
const std::vector<RunningApp> running = {
    {"Firefox", "firefox.desktop"},
    {"Calendar", "org.gnome.Calendar.desktop"},
    {"System Calculator", "calc"},
    {"Files", "org.gnome.Nautilus.desktop"},
};

TEST(SystemCommands, TypedWordsToActionRows) {
    struct Case {
        const char* typed;
        Ids expected;
        // GNOME is the default, so only the rows about a desktop difference have to name one.
        Desktop desktop = Desktop::gnome;
    };
    const Case cases[] = {
        {"lo", {}},  // fewer than 3 characters
        {"loc", {}}, // no keyword equals it; prefixes need 4
        {"lock", {"lock"}},
        {"lock s", {"lock"}},
        {"  LOCK\t", {"lock"}},              // trimmed and lower-cased
        {"slee", {"sleep", "displaysleep"}}, // "sleep display" begins with it too
        {"suspend", {"sleep"}},
        {"power", {"shutdown"}},       // "power off"
        {"display", {"displaysleep"}}, // "display off"
        {"screen", {"displaysleep", "screensaver"}},
        {"dark", {"darkmode"}},
        {"dark", {}, Desktop::kde}, // no gsettings colour scheme there
        {"appearance", {}, Desktop::other},
        {"appearance", {"darkmode"}, Desktop::gnome},
        {"empty", {"emptytrash"}},
        {"empty bin", {"emptytrash"}},
        {"log", {}},
        {"log o", {"logout"}}, // "log out" and "log off"
        {"sign out", {"logout"}},
        {"reboot", {"restart"}},
        {"turn", {"shutdown"}},
        {"shut down", {"shutdown"}},
        {"Lock Screen", {"lock"}},
        {"restart computer", {}}, // titles and extra words are not searched
        {"firefox", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The running applications are passed even though no text here begins with a quit word.
        // That gives the "firefox" case its meaning: an application's name alone finds nothing.
        EXPECT_EQ(idsOf(commands(c.typed, running, {}, c.desktop)), c.expected);
    }
}

TEST(SystemCommands, RowsCarryTitleAndSubtitle) {
    const auto rows = commands("restart", {}, {}, Desktop::gnome);
    ASSERT_EQ(rows.size(), 1u);
    // Compares the whole Command, so id, title and subtitle are all pinned.
    EXPECT_EQ(rows[0], (Command{"restart", "Restart", "Restart the computer; asks first"}));
    EXPECT_EQ(commands("lock", {}, {}, Desktop::gnome)[0].subtitle,
              "Lock the computer now; your password unlocks it");
}

TEST(SystemCommands, DisabledActionsAreLeftOut) {
    // "sleep" normally finds two actions, see the table above. Disabling one must leave the other
    // in place, and disabling both gives an empty list.
    EXPECT_EQ(idsOf(commands("sleep", {}, {"sleep"}, Desktop::gnome)), Ids{"displaysleep"});
    EXPECT_EQ(idsOf(commands("sleep", {}, {"sleep", "displaysleep"}, Desktop::gnome)), Ids{});
    // Disabling quitting leaves the actions alone …
    EXPECT_EQ(idsOf(commands("lock", running, {"quit"}, Desktop::gnome)), Ids{"lock"});
    // … and a quit text then gives nothing at all, not even action keywords.
    EXPECT_EQ(idsOf(commands("quit firefox", running, {"quit"}, Desktop::gnome)), Ids{});
}

TEST(SystemCommands, TypedWordsToQuitRows) {
    struct Case {
        const char* typed;
        Ids expected;
    };
    // What follows the quit word needs at least two characters and is matched against the
    // beginning of the name first, then of its later words. For "quit cal", Calendar begins with
    // "cal" and comes first, while System Calculator matches only in its second word. The word
    // typed also decides the id: "quit" gives "quit:", "kill" and "force quit" give "forcequit:".
    const Case cases[] = {
        {"quit", {}}, // no longer has the prefix "quit " after trimming
        {"quit ", {}},
        {"quit f", {}}, // one character
        {"quit fi", {"quit:firefox.desktop", "quit:org.gnome.Nautilus.desktop"}},
        {"Quit   FIRE", {"quit:firefox.desktop"}},
        {"quit cal", {"quit:org.gnome.Calendar.desktop", "quit:calc"}}, // name before word
        {"quit calc", {"quit:calc"}},
        {"kill fi", {"forcequit:firefox.desktop", "forcequit:org.gnome.Nautilus.desktop"}},
        {"force quit files", {"forcequit:org.gnome.Nautilus.desktop"}},
        {"quit sleep", {}}, // no application, and the action keywords are not tried
        {"quit zz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(idsOf(commands(c.typed, running, {}, Desktop::gnome)), c.expected);
    }
}

TEST(SystemCommands, QuitRowTexts) {
    // "fire" fits one application only, and the ASSERT on the size keeps quit[0] from reading an
    // empty list.
    const auto quit = commands("quit fire", running, {}, Desktop::gnome);
    ASSERT_EQ(quit.size(), 1u);
    EXPECT_EQ(quit[0].title, "Quit Firefox");
    EXPECT_EQ(quit[0].subtitle, "Asks the app to quit, like closing its windows");
    const auto force = commands("kill fire", running, {}, Desktop::gnome);
    ASSERT_EQ(force.size(), 1u);
    EXPECT_EQ(force[0].title, "Force quit Firefox");
    EXPECT_EQ(force[0].subtitle, "Ends it at once; unsaved work is lost");
}

TEST(SystemCommands, AtMostFourQuitRowsNamePrefixesFirst) {
    // The order mixes names that begin with "ap" and names with a later word that does, so that
    // list order alone would give the wrong result.
    const std::vector<RunningApp> many = {
        {"My App", "a"}, {"Apple", "b"}, {"Another App", "c"}, {"Apex", "d"}, {"Apt", "e"}, {"Apricot", "f"},
    };
    // Apple, Apex, Apt and Apricot begin with "ap" and fill all four places, so My App, although
    // first in the list, is dropped.
    EXPECT_EQ(idsOf(commands("quit ap", many, {}, Desktop::gnome)),
              (Ids{"quit:b", "quit:d", "quit:e", "quit:f"}));
    // Only Apple begins with "app", which leaves room for the word matches My App and Another App,
    // in list order.
    EXPECT_EQ(idsOf(commands("quit app", many, {}, Desktop::gnome)), (Ids{"quit:b", "quit:a", "quit:c"}));
}

// Tells from the text alone whether commands() has a use for the list of running applications. It
// is the looser of the two tests: "Kill x" is true here although commands() gives no row for a
// single character.
TEST(SystemCommands, NeedsRunningApps) {
    EXPECT_TRUE(needsRunningApps("quit fi"));
    EXPECT_TRUE(needsRunningApps("  Kill x"));
    EXPECT_TRUE(needsRunningApps("force quit x"));
    EXPECT_FALSE(needsRunningApps("force quit ")); // trimmed, it no longer has the prefix
    EXPECT_FALSE(needsRunningApps("quit"));
    // The space belongs to the prefix, so a longer word that merely starts with "quit" does not
    // count.
    EXPECT_FALSE(needsRunningApps("quitter"));
    EXPECT_FALSE(needsRunningApps("lock"));
}

TEST(SystemCommands, TypedWordsToSettingsPages) {
    struct Case {
        const char* typed;
        Desktop desktop;
        Ids expected;
    };
    // A leading "settings" is taken off before the search, so "settings sound" finds Sound, and
    // the bare word gives the General page. The same text can mean different things to the two
    // searches: "power" is Battery here but shutdown in commands(). Which pages exist depends on
    // the desktop, hence the pairs of rows with one text and two desktops.
    const Case cases[] = {
        {"blue", Desktop::gnome, {"Bluetooth"}},
        {"blu", Desktop::gnome, {}}, // fewer than 4 characters
        {"settings sound", Desktop::gnome, {"Sound"}},
        {"system settings", Desktop::gnome, {"General"}},
        {"settings", Desktop::gnome, {"General"}},
        {"preferences", Desktop::kde, {"General"}},
        {"display", Desktop::gnome, {"Displays"}},
        {"power", Desktop::gnome, {"Battery"}},
        {"wi-fi", Desktop::kde, {"Wi-Fi"}},
        {"privacy", Desktop::gnome, {"Privacy and Security"}},
        {"privacy", Desktop::kde, {}}, // no such page in systemsettings
        {"startup", Desktop::gnome, {}},
        {"startup", Desktop::kde, {"Login Items"}},
        {"storage", Desktop::gnome, {}}, // neither program has one
        {"storage", Desktop::kde, {}},
        {"bluetooth", Desktop::other, {}}, // no known settings program
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(titlesOf(panes(c.typed, c.desktop)), c.expected);
    }
}

TEST(SystemCommands, SettingsPageAddressesOpenTheDesktopsSettingsProgram) {
    const auto gnome = panes("blue", Desktop::gnome);
    ASSERT_EQ(gnome.size(), 1u);
    // The address names the program without its directory, then a slash and the page.
    // paneCommand() turns that into a full path under /usr/bin and one argument.
    EXPECT_EQ(gnome[0].url, "tarvello-settings:gnome-control-center/bluetooth");
    EXPECT_EQ(paneCommand(gnome[0].url), (ToolRun{"/usr/bin/gnome-control-center", {"bluetooth"}}));

    const auto kde = panes("blue", Desktop::kde);
    ASSERT_EQ(kde.size(), 1u);
    // The page name differs between desktops: plain "bluetooth" for GNOME, "kcm_bluetooth" for
    // KDE.
    EXPECT_EQ(paneCommand(kde[0].url), (ToolRun{"/usr/bin/systemsettings", {"kcm_bluetooth"}}));

    // The start page is the program without arguments.
    EXPECT_EQ(paneCommand(panes("settings", Desktop::gnome).at(0).url),
              (ToolRun{"/usr/bin/gnome-control-center", {}}));

    // Every page offered on either desktop opens.
    for (const Desktop desktop : {Desktop::gnome, Desktop::kde})
        for (const char* word :
             {"wifi", "displays", "sound", "keyboard", "battery", "notifications", "login items"})
            for (const auto& pane : panes(word, desktop))
                EXPECT_TRUE(paneCommand(pane.url).has_value()) << pane.url;
}

// An address opens only if scheme, program and page are all accepted. The cases break one part at
// a time: another scheme, a program that is not one of the settings programs, an empty page, and
// pages with a space, slashes or a semicolon. The empty page is refused although the start page
// opens without arguments, so the start page's address cannot be the program followed by a bare
// slash.
TEST(SystemCommands, PaneCommandRunsOnlyKnownProgramsAndPlainPages) {
    for (const char* address :
         {"https://example.com", "tarvello-settings:rm/-rf", "tarvello-settings:/bin/sh",
          "tarvello-settings:gnome-control-center/", "tarvello-settings:gnome-control-center/a b",
          "tarvello-settings:gnome-control-center/../../bin/sh",
          "tarvello-settings:systemsettings/kcm;reboot", "x-apple.systempreferences:com.apple.wifi"})
        EXPECT_FALSE(paneCommand(address).has_value()) << address;
}

TEST(SystemCommands, PlansAreLinuxCommands) {
    // Wrapping the expected value in Plan compares the variant as a whole, so a plan of the right
    // text but the wrong kind fails too.
    EXPECT_EQ(plan("sleep"), Plan(ToolRun{"/usr/bin/systemctl", {"suspend"}}));
    EXPECT_EQ(plan("displaysleep"), Plan(ToolRun{"/usr/bin/xset", {"dpms", "force", "off"}}));
    // The order of the attempts is part of the value: loginctl comes first and xdg-screensaver is
    // the alternative, as describe() also words it.
    EXPECT_EQ(plan("lock"), Plan(LockScreen{{{"/usr/bin/loginctl", {"lock-session"}},
                                             {"/usr/bin/xdg-screensaver", {"lock"}}}}));
    EXPECT_EQ(plan("screensaver"), Plan(ToolRun{"/usr/bin/xdg-screensaver", {"activate"}}));
    EXPECT_EQ(plan("emptytrash"), Plan(ToolRun{"/usr/bin/gio", {"trash", "--empty"}}));
    const auto dark = plan("darkmode");
    // std::get throws on a variant that holds something else, so the kind is asserted before it is
    // used.
    ASSERT_TRUE(dark && std::holds_alternative<ToggleSetting>(*dark));
    // These are arguments only; the program, gsettings, shows up in the text of describe().
    EXPECT_EQ(std::get<ToggleSetting>(*dark).readArgs(),
              (std::vector<std::string>{"get", "org.gnome.desktop.interface", "color-scheme"}));

    // Quit rows have ids but no plan, so a caller must handle them apart from the actions and must
    // check the optional before using it.
    for (const char* id : {"quit:firefox.desktop", "forcequit:firefox.desktop", "quit", "unknown", ""})
        EXPECT_FALSE(plan(id).has_value()) << id;
}

TEST(SystemCommands, DarkModeToggleWritesTheOtherValue) {
    const auto toggle = std::get<ToggleSetting>(*plan("darkmode"));
    using Args = std::vector<std::string>;
    // The input is the text as gsettings prints it, with single quotes and a line end. Only
    // 'prefer-dark' leads to 'default'; any other input tried below, the empty text included,
    // leads to 'prefer-dark'. The quotes stay in the value that is written.
    EXPECT_EQ(toggle.writeArgs("'prefer-dark'\n"),
              (Args{"set", "org.gnome.desktop.interface", "color-scheme", "'default'"}));
    EXPECT_EQ(toggle.writeArgs("'default'\n"),
              (Args{"set", "org.gnome.desktop.interface", "color-scheme", "'prefer-dark'"}));
    EXPECT_EQ(toggle.writeArgs("'prefer-light'"),
              (Args{"set", "org.gnome.desktop.interface", "color-scheme", "'prefer-dark'"}));
    EXPECT_EQ(toggle.writeArgs(""),
              (Args{"set", "org.gnome.desktop.interface", "color-scheme", "'prefer-dark'"}));
}

// Ending the session goes through the session manager, which lets applications ask about
// unsaved work; the direct command is only a fallback with its own, honest alert.
TEST(SystemCommands, LogOutRestartAndShutDownGoThroughTheSessionManager) {
    // One row for each action that ends the session; the Xfce method has no column and is not
    // compared in the loop.
    struct Case {
        const char* id;
        const char* gnomeMethod;
        const char* kdeMethod;
        ToolRun fallback;
    };
    const Case cases[] = {
        {"logout", "Logout", "logout", {"/usr/bin/loginctl", {"terminate-session", "auto"}}},
        {"restart", "RequestReboot", "logoutAndReboot", {"/usr/bin/systemctl", {"reboot"}}},
        {"shutdown", "RequestShutdown", "logoutAndShutdown", {"/usr/bin/systemctl", {"poweroff"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto p = plan(c.id);
        // ASSERT rather than EXPECT, as the lines below dereference the optional and take the
        // variant apart.
        ASSERT_TRUE(p.has_value());
        ASSERT_TRUE(std::holds_alternative<SessionManager>(*p));
        const auto& session = std::get<SessionManager>(*p);
        // The calls are in a fixed order, GNOME, KDE, Xfce, and the checks below address them by
        // index.
        ASSERT_EQ(session.calls.size(), 3u);
        EXPECT_EQ(session.calls[0].service, "org.gnome.SessionManager");
        EXPECT_EQ(session.calls[0].interface, "org.gnome.SessionManager");
        EXPECT_EQ(session.calls[0].method, c.gnomeMethod);
        EXPECT_EQ(session.calls[1].service, "org.kde.Shutdown");
        EXPECT_EQ(session.calls[1].method, c.kdeMethod);
        // Xfce's service and interface names differ by a dot, unlike GNOME's, where both are the
        // same, so neither can be derived from the other.
        EXPECT_EQ(session.calls[2].service, "org.xfce.SessionManager");
        EXPECT_EQ(session.calls[2].interface, "org.xfce.Session.Manager");
        EXPECT_EQ(session.fallback, c.fallback);

        // Two alerts belong to such an action: one for the way through the session manager, where
        // applications may still ask, and one for the fallback command, where they cannot. Title
        // and button are the same in both, so only the detail tells the user which case applies.
        const auto asked = confirmation(c.id);
        const auto direct = directConfirmation(c.id);
        ASSERT_TRUE(asked && direct);
        EXPECT_EQ(asked->detail,
                  "Your apps will quit. An app with unsaved changes may ask about them first.");
        EXPECT_EQ(direct->title, asked->title);
        EXPECT_EQ(direct->button, asked->button);
        EXPECT_NE(direct->detail.find("will not be asked"), std::string::npos) << direct->detail;
    }
    // GNOME's logout skips its own dialog (the program has asked already) but is not forced.
    EXPECT_EQ(std::get<SessionManager>(*plan("logout")).calls[0].args,
              (std::vector<DBusCall::Argument>{std::uint32_t{1}}));
}

TEST(SystemCommands, NoPlanGoesThroughAShell) {
    // Gathers every command line that the plans hold directly: plain runs, both attempts at
    // locking and the fallbacks of the session actions. The dark mode toggle is none of these
    // kinds and adds nothing.
    std::vector<ToolRun> runs;
    for (const auto& toggle : toggleable()) {
        const auto p = plan(toggle.id);
        // toggleable() also lists "quit", which has no plan.
        if (!p) continue;
        if (const auto* run = std::get_if<ToolRun>(&*p)) runs.push_back(*run);
        if (const auto* lock = std::get_if<LockScreen>(&*p))
            runs.insert(runs.end(), lock->attempts.begin(), lock->attempts.end());
        if (const auto* session = std::get_if<SessionManager>(&*p)) runs.push_back(session->fallback);
    }
    // Four plain runs (sleep, displaysleep, screensaver, emptytrash), two attempts for lock and
    // three fallbacks make 9. Without this count, a plan kind that is no longer collected would
    // leave the checks below passing over too few commands. A new action or attempt changes the
    // number.
    EXPECT_EQ(runs.size(), 9u);
    // env is listed with the shells because it starts whatever program its arguments name.
    const std::set<std::string> shells = {"/bin/sh", "/usr/bin/sh", "/bin/bash", "/usr/bin/bash",
                                          "/usr/bin/env"};
    for (const auto& run : runs) {
        // rfind with position 0 can match only at the start, so this asks whether the path begins
        // with "/usr/bin/".
        EXPECT_EQ(run.tool.rfind("/usr/bin/", 0), 0u) << run.tool;
        EXPECT_EQ(shells.count(run.tool), 0u) << run.tool;
    }
}

TEST(SystemCommands, Confirmations) {
    struct Case {
        const char* id;
        Confirmation expected;
    };
    // The three actions that end the session share one detail text; emptying the Trash has its
    // own, as it cannot be undone.
    const std::string quitDetail =
        "Your apps will quit. An app with unsaved changes may ask about them first.";
    const Case cases[] = {
        {"restart", {"Restart the computer now?", quitDetail, "Restart"}},
        {"shutdown", {"Shut down the computer now?", quitDetail, "Shut Down"}},
        {"logout", {"Log out now?", quitDetail, "Log Out"}},
        {"emptytrash",
         {"Empty the Trash?", "The items in the Trash are deleted for good. This cannot be undone.",
          "Empty Trash"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(confirmation(c.id), c.expected) << c.id;
    // Actions without a question give no value from either function; the same goes for quit ids
    // and an empty id.
    for (const char* id : {"sleep", "lock", "darkmode", "quit:firefox.desktop", ""}) {
        EXPECT_FALSE(confirmation(id).has_value()) << id;
        EXPECT_FALSE(directConfirmation(id).has_value()) << id;
    }
    // Has a confirmation, but no session manager stands between the question and the command, so
    // there is no second alert.
    EXPECT_FALSE(directConfirmation("emptytrash").has_value());
}

TEST(SystemCommands, DryRunDescriptions) {
    // Program and arguments joined by single spaces.
    EXPECT_EQ(describe(*plan("sleep")), "/usr/bin/systemctl suspend");
    EXPECT_EQ(describe(*plan("lock")),
              "lock screen: /usr/bin/loginctl lock-session, else /usr/bin/xdg-screensaver lock");
    // The present setting is not known when the text is made, so it names both values that could
    // be written.
    EXPECT_EQ(describe(*plan("darkmode")),
              "/usr/bin/gsettings set org.gnome.desktop.interface color-scheme 'prefer-dark' or 'default'");
    const std::string restart = describe(*plan("restart"));
    // The text is long, so only its start and two later pieces are pinned: GNOME's call as
    // service, object path and interface.method, then Xfce's method with its argument "false",
    // then the fallback.
    EXPECT_EQ(restart.rfind("session manager: org.gnome.SessionManager /org/gnome/SessionManager "
                            "org.gnome.SessionManager.RequestReboot, or ",
                            0),
              0u)
        << restart;
    EXPECT_NE(restart.find("org.xfce.Session.Manager.Restart false"), std::string::npos) << restart;
    EXPECT_NE(restart.find("; without one: /usr/bin/systemctl reboot"), std::string::npos) << restart;
}

TEST(SystemCommands, Icons) {
    // The quit icons are chosen by the prefix of the id, whatever application follows it. An
    // unknown id still gets an icon, the same one as "shutdown", so a result from symbol() does
    // not prove that the id exists.
    const std::pair<const char*, const char*> cases[] = {
        {"lock", "system-lock-screen"},
        {"sleep", "system-suspend"},
        {"displaysleep", "video-display"},
        {"screensaver", "preferences-desktop-screensaver"},
        {"darkmode", "preferences-desktop-theme"},
        {"emptytrash", "user-trash-full"},
        {"logout", "system-log-out"},
        {"restart", "system-reboot"},
        {"shutdown", "system-shutdown"},
        {"quit:firefox.desktop", "application-exit"},
        {"forcequit:firefox.desktop", "process-stop"},
        {"anything", "system-shutdown"},
    };
    for (const auto& [id, icon] : cases)
        EXPECT_EQ(symbol(id), icon) << id;
}

TEST(SystemCommands, ToggleableListsTheNineActionsThenQuit) {
    const auto toggles = toggleable();
    Ids ids;
    for (const auto& toggle : toggles)
        ids.push_back(toggle.id);
    // One entry, "quit", stands for quitting and force quitting together, as its title says. It is
    // also the id that DisabledActionsAreLeftOut passes to turn quit rows off.
    EXPECT_EQ(ids, (Ids{"lock", "sleep", "displaysleep", "screensaver", "darkmode", "emptytrash", "logout",
                        "restart", "shutdown", "quit"}));
    EXPECT_EQ(toggles.back().title, "Quit and Force Quit Apps");
    EXPECT_EQ(toggles.front().title, "Lock Screen");
}

// Fixture for tests that switch the language. commands() and the other functions take no language
// argument, so a language left set would carry over into later tests in the same process and break
// their comparisons with English texts. TearDown also runs after a failed ASSERT.
class SystemCommandsTranslated : public ::testing::Test {
  protected:
    void TearDown() override { l10n::setLanguage("en"); }
};

TEST_F(SystemCommandsTranslated, TitlesFollowTheLanguageKeywordsDoNot) {
    for (const char* language : {"de", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        l10n::setLanguage(language);
        const auto rows = commands("lock", {}, {}, Desktop::gnome);
        ASSERT_EQ(rows.size(), 1u);
        // Only asks that the text differs from the English one, so a translation can be reworded
        // without touching this test, while a missing one is noticed.
        EXPECT_NE(rows[0].title, "Lock Screen");
        EXPECT_NE(rows[0].subtitle, "Lock the computer now; your password unlocks it");
        const auto quit = commands("quit fire", running, {}, Desktop::gnome);
        ASSERT_EQ(quit.size(), 1u);
        // The application's name has to survive in the translated title, wherever the language
        // puts it.
        EXPECT_NE(quit[0].title.find("Firefox"), std::string::npos);
        EXPECT_NE(confirmation("restart")->title, "Restart the computer now?");
        // The two alerts must stay distinct in translation as well, or the user could not tell the
        // fallback from the normal way.
        EXPECT_NE(directConfirmation("restart")->detail, confirmation("restart")->detail);
        // A translated title is searched as the pane's title.
        EXPECT_EQ(panes("bluetooth", Desktop::gnome).size(), 1u);
    }
}

TEST_F(SystemCommandsTranslated, TheShownGermanTitleFindsItsActionByTheKeywordRule) {
    l10n::setLanguage("de");
    struct Case {
        const char* typed;
        Ids expected;
    };
    // Titles are searched word by word under the same lengths as the keywords: three characters
    // must equal a word, four may begin one. So "neu" finds "Neu starten", "pap" finds nothing and
    // "papi" finds the Trash.
    const Case cases[] = {
        {"sperren", {"lock"}},                                   // "Bildschirm sperren"
        {"Bildschirm", {"lock", "displaysleep", "screensaver"}}, // a word, and "Bildschirmschoner"
        {"bildschirm sperren", {"lock"}},                        // the whole title
        {"Papierkorb", {"emptytrash"}},
        {"papi", {"emptytrash"}}, // 4 characters begin a word
        {"pap", {}},              // 3 only when the whole word
        {"neu", {"restart"}},     // "Neu starten": a whole word
        {"abmelden", {"logout"}},
        {"ruhe", {"sleep"}},
        {"lock", {"lock"}}, // the English keywords still work
        {"dunkel", {"darkmode"}},
        {"schirm", {}}, // inside a word is no match
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(idsOf(commands(c.typed, {}, {}, Desktop::gnome)), c.expected);
    }
    // In English the titles add nothing to the keywords.
    l10n::setLanguage("en");
    // Three characters were enough for "neu" in German because it is a whole word of the shown
    // title; in English "log" must still find nothing, as in the first table.
    EXPECT_EQ(idsOf(commands("log", {}, {}, Desktop::gnome)), Ids{});
    EXPECT_EQ(idsOf(commands("start", {}, {}, Desktop::gnome)), Ids{});
}

TEST_F(SystemCommandsTranslated, ChineseAndJapaneseTitlesAreFoundByTwoCharacters) {
    struct Case {
        const char* language;
        const char* typed;
        Ids expected;
    };
    // Without spaces there are no words to begin, so a match inside the title counts here: "ロック"
    // is found at the end of "画面をロック". The German rows stand in the same table to show that the
    // shorter limit does not reach Latin letters.
    const Case cases[] = {
        {"zh-Hans", "关机", {"shutdown"}}, // the whole title, two characters
        {"zh-Hans", "注销", {"logout"}},
        {"zh-Hans", "睡眠", {"sleep"}},
        {"zh-Hans", "锁定", {"lock"}},         // "锁定屏幕" begins with it
        {"zh-Hans", "回收站", {"emptytrash"}}, // "清空回收站": no spaces between the words
        {"zh-Hans", "关", {}},                 // one character begins nothing
        {"zh-Hans", "lock", {"lock"}},         // the English keywords still work
        {"ja", "ロック", {"lock"}},            // "画面をロック"
        {"ja", "ゴミ箱", {"emptytrash"}},      // "ゴミ箱を空にする"
        {"ja", "再起動", {"restart"}},
        {"ja", "スリ", {"sleep"}},
        {"ja", "ロ", {}},
        {"zh-Hans", "深色模式", {"darkmode"}}, // the help text's examples
        {"zh-Hans", "重新启动", {"restart"}},
        {"ja", "ダークモード", {"darkmode"}},
        {"de", "pap", {}},           // Latin letters still need four
        {"de", "sperren", {"lock"}}, // the help text's examples
        {"de", "Ruhezustand", {"sleep"}},
        {"de", "Dunkelmodus", {"darkmode"}},
        {"de", "Neu starten", {"restart"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        // Set anew for each case because the languages alternate; the fixture restores English
        // after the last one.
        l10n::setLanguage(c.language);
        EXPECT_EQ(idsOf(commands(c.typed, {}, {}, Desktop::gnome)), c.expected);
    }
}

} // namespace
} // namespace tarvello
