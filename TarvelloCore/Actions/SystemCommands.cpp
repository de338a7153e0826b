/*
 * Matches typed text against tables of system actions, running applications and settings pages,
 * and describes how a chosen row is carried out. Typed text goes to commands() and panes(), whose
 * rows carry an id or an address. These strings are the link to the second half: plan(),
 * confirmation(), directConfirmation() and symbol() take the id, paneCommand() takes the address.
 * needsRunningApps() belongs before commands(), since quit rows come from the list of applications
 * passed in. Titles are looked up anew on each call, so they follow the current language.
 */
#include "Actions/SystemCommands.h"

#include "Localization/Localization.h"
#include "Support/CjkText.h"
#include "Support/Text.h"

#include <array>

namespace tarvello::SystemCommands {
namespace {

constexpr std::size_t maxQuitRows = 4;
// Begins the addresses that paneAddress() writes and paneCommand() reads back, such as
// "tarvello-settings:gnome-control-center/wifi".
constexpr std::string_view paneScheme = "tarvello-settings:";
constexpr std::string_view gnomeSettings = "gnome-control-center";
constexpr std::string_view kdeSettings = "systemsettings";

// The quit prefixes, in the order they are tried.
struct QuitPrefix {
    std::string_view text;
    bool force;
};
// The space at the end matters: queries are trimmed before the comparison, so a bare "quit"
// matches no prefix and is treated as ordinary text.
constexpr std::array<QuitPrefix, 3> quitPrefixes{{{"force quit ", true}, {"kill ", true}, {"quit ", false}}};

// One settings page: its title, keywords, and the page of each settings program
// (nullptr: the program has no such page; "": the program's start page).
struct PaneEntry {
    const char* title;
    std::vector<std::string> keywords;
    const char* gnomePanel;
    const char* kdeModule;
};

// Keywords must be written in lower case, because panes() compares them as they stand with a
// lower-cased query. Titles are the English texts that panes() hands to the translation.
std::vector<PaneEntry> paneTable() {
    return {
        {"Wi-Fi", {"wifi", "wi-fi", "wireless"}, "wifi", "kcm_networkmanagement"},
        {"Bluetooth", {"bluetooth"}, "bluetooth", "kcm_bluetooth"},
        {"Displays", {"displays", "monitor", "resolution"}, "display", "kcm_kscreen"},
        {"Sound", {"sound", "volume", "audio"}, "sound", "kcm_pulseaudio"},
        {"Keyboard", {"keyboard", "shortcuts"}, "keyboard", "kcm_keyboard"},
        {"Battery", {"battery", "power"}, "power", "kcm_powerdevilprofilesconfig"},
        {"Notifications", {"notifications"}, "notifications", "kcm_notifications"},
        {"Privacy and Security", {"privacy", "security", "accessibility", "permissions"}, "privacy", nullptr},
        {"Login Items", {"login items", "startup"}, nullptr, "kcm_autostart"},
        {"Storage", {"storage", "disk space"}, nullptr, nullptr},
        {"General", {"settings", "system settings", "preferences"}, "", ""},
    };
}

std::string normalizedQuery(std::string_view query) {
    return text::lower(text::trimSpacesAndTabs(query));
}

bool offeredOn(std::string_view id, Desktop desktop) {
    // Dark mode is the GNOME colour-scheme setting; elsewhere gsettings would change nothing visible.
    return id != "darkmode" || desktop == Desktop::gnome;
}

// Expects `nameText` in lower case, since only the application names are lowered here. Names that
// begin with the text come before names where a later word does: "editor" lists "Editor Tools"
// ahead of "Text Editor", whatever their order in `running`.
std::vector<Command> quitRows(std::string_view nameText, bool force, const std::vector<RunningApp>& running) {
    std::vector<const RunningApp*> byName;
    std::vector<const RunningApp*> byWord;
    for (const auto& app : running) {
        const std::string name = text::lower(app.name);
        if (text::hasPrefix(name, nameText)) {
            byName.push_back(&app);
            // Skips the word search; otherwise the first word would match too and the application
            // would get two rows.
            continue;
        }
        for (const auto& word : text::split(name, U' ')) {
            if (!word.empty() && text::hasPrefix(word, nameText)) {
                byWord.push_back(&app);
                break;
            }
        }
    }
    byName.insert(byName.end(), byWord.begin(), byWord.end());
    // Cut after the two groups are joined, so matches at the start of a name take the places
    // first.
    if (byName.size() > maxQuitRows) byName.resize(maxQuitRows);

    std::vector<Command> rows;
    for (const RunningApp* app : byName) {
        if (force) {
            rows.push_back({"forcequit:" + app->bundleID, l10n::trf("Force quit %@", {app->name}),
                            l10n::tr("Ends it at once; unsaved work is lost")});
        } else {
            // Translators: subtitle of a row that closes a running application's windows.
            rows.push_back({"quit:" + app->bundleID, l10n::trf("Quit %@", {app->name}),
                            l10n::tr("Asks the app to quit, like closing its windows")});
        }
    }
    return rows;
}

// An empty page, the program's start page, gets no slash. paneCommand() refuses an address that
// ends in a slash, so adding one here would break the "General" row.
std::string paneAddress(std::string_view program, std::string_view page) {
    std::string address = std::string(paneScheme) + std::string(program);
    if (!page.empty()) address += "/" + std::string(page);
    return address;
}

// Allows ASCII letters, digits, "_" and "-" only, which covers each non-empty page in paneTable().
// A new page name with another character would give a row whose address paneCommand() refuses.
bool isPageName(std::string_view page) {
    if (page.empty()) return false;
    for (char c : page) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

Run systemctl(std::string_view verb) {
    return {"/usr/bin/systemctl", {std::string(verb)}};
}

DBusCall gnomeSession(std::string method, std::vector<DBusCall::Argument> args = {}) {
    return {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
            std::move(method), std::move(args)};
}

DBusCall kdeSession(std::string method) {
    return {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", std::move(method), {}};
}

// The interface name is dotted differently from the service name ("Session.Manager" against
// "SessionManager"); the two are not interchangeable.
DBusCall xfceSession(std::string method, std::vector<DBusCall::Argument> args) {
    return {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager",
            std::move(method), std::move(args)};
}

} // namespace

// The ids are repeated as plain strings in offeredOn(), plan(), confirmation() and symbol(), so a
// new or renamed action needs changes there as well: without them plan() returns nullopt and
// symbol() falls back to the shutdown icon. Keywords must be in lower case, as commands() does not
// lower them.
std::vector<Action> actions() {
    return {
        {"lock",
         l10n::tr("Lock Screen"),
         l10n::tr("Lock the computer now; your password unlocks it"),
         {"lock", "lock screen", "lock mac"}},
        {"sleep", l10n::tr("Sleep"), l10n::tr("Put the computer to sleep"), {"sleep", "suspend"}},
        {"displaysleep",
         l10n::tr("Turn Display Off"),
         l10n::tr("Sleep the display; the computer keeps running"),
         {"display off", "sleep display", "screen off"}},
        {"screensaver",
         l10n::tr("Start screen saver"),
         l10n::tr("Show the screen saver now"),
         {"screen saver", "screensaver"}},
        {"darkmode",
         l10n::tr("Toggle Dark Mode"),
         l10n::tr("Switch between light and dark appearance"),
         {"dark mode", "darkmode", "light mode", "toggle dark mode", "appearance"}},
        {"emptytrash",
         l10n::tr("Empty Trash"),
         l10n::tr("Delete the items in the Trash for good; asks first"),
         {"empty trash", "empty bin"}},
        {"logout",
         l10n::tr("Log Out"),
         l10n::tr("Quit your apps and log out; asks first"),
         {"log out", "logout", "sign out", "log off"}},
        {"restart", l10n::tr("Restart"), l10n::tr("Restart the computer; asks first"), {"restart", "reboot"}},
        {"shutdown",
         l10n::tr("Shut Down"),
         l10n::tr("Turn the computer off; asks first"),
         {"shut down", "shutdown", "power off", "turn off"}},
    };
}

std::vector<Command> commands(std::string_view query, const std::vector<RunningApp>& running,
                              const std::set<std::string>& disabled, Desktop desktop) {
    const std::string q = normalizedQuery(query);

    // Once a prefix fits, every path returns, so "quit" followed by a name never reaches the
    // action search below, even when no application matches.
    for (const auto& prefix : quitPrefixes) {
        if (!q.starts_with(prefix.text)) continue;
        if (disabled.count("quit")) return {};
        // Trimmed again because several spaces may follow the prefix: "quit   firefox" leaves
        // "firefox".
        const std::string nameText = text::trimSpacesAndTabs(std::string_view(q).substr(prefix.text.size()));
        if (text::graphemeCount(nameText) < 2) return {};
        return quitRows(nameText, prefix.force, running);
    }

    // Chinese and Japanese words are one or two characters long: such a query needs no three
    // characters, and two of them begin a keyword as four letters do.
    const std::size_t length = text::graphemeCount(q);
    const bool cjk = text::holdsCjk(q);
    if (length < 3 && !cjk) return {};
    // Shorter queries must equal a keyword. In English "sle" finds nothing, while "slee" begins
    // both "sleep" and "sleep display" and so gives two rows. A single Chinese or Japanese
    // character must be a whole keyword; two may begin one.
    const bool prefixLongEnough = length >= 4 || (cjk && length >= 2);
    const bool translated = l10n::language() != "en";
    std::vector<Command> rows;
    // The list is a fresh copy owned by this loop, which is why the fields of each action can be
    // moved out below.
    for (auto& action : actions()) {
        if (disabled.count(action.id) || !offeredOn(action.id, desktop)) continue;
        // A translated title counts as keywords as well, whole and word by word, so that the
        // name shown ("Bildschirm sperren") finds its action as the English words do. English
        // titles are left out: their words are already the keywords that are meant.
        std::vector<std::string> keywords = std::move(action.keywords);
        std::string title;
        if (translated) {
            // A lowered copy for matching; the row still shows `action.title` in its own spelling.
            title = text::lower(action.title);
            keywords.push_back(title);
            for (auto& word : text::splitOnWhitespace(title))
                keywords.push_back(std::move(word));
        }
        // Chinese and Japanese titles have no spaces between their words ("清空回收站",
        // "画面をロック"), so such a query may begin any character of the title.
        bool matches = cjk && prefixLongEnough && text::contains(title, q);
        for (const auto& keyword : keywords)
            matches = matches || text::equal(keyword, q) || (prefixLongEnough && text::hasPrefix(keyword, q));
        if (matches)
            rows.push_back({std::move(action.id), std::move(action.title), std::move(action.subtitle)});
    }
    return rows;
}

std::vector<Pane> panes(std::string_view query, Desktop desktop) {
    if (desktop == Desktop::other) return {};
    std::string q = normalizedQuery(query);
    // Because the query is trimmed, "settings" alone lacks the space and is kept whole, so it
    // still finds "General" through its keyword. "system settings wifi" becomes "wifi".
    for (std::string_view prefix : {"settings ", "system settings ", "preferences "})
        if (q.starts_with(prefix)) q.erase(0, prefix.size());
    // Counted after the prefix is gone: "settings wif" leaves three characters and gives no rows.
    if (text::graphemeCount(q) < 4) return {};

    std::vector<Pane> found;
    for (const auto& entry : paneTable()) {
        const char* page = desktop == Desktop::gnome ? entry.gnomePanel : entry.kdeModule;
        // Only a null pointer is skipped; an empty string goes on and becomes an address without a
        // page.
        if (!page) continue; // no counterpart on this desktop
        const std::string title = l10n::tr(entry.title);
        // The translated title and the English keywords are both tried, so English words work in
        // other languages too.
        bool matches = text::hasPrefix(text::lower(title), q);
        for (const auto& keyword : entry.keywords)
            matches = matches || text::hasPrefix(keyword, q);
        if (!matches) continue;
        found.push_back({title, paneAddress(desktop == Desktop::gnome ? gnomeSettings : kdeSettings, page)});
    }
    return found;
}

// Takes apart what paneAddress() put together: "tarvello-settings:systemsettings/kcm_kscreen"
// becomes "/usr/bin/systemsettings" with the argument "kcm_kscreen". The program is compared with
// the two known names before it becomes part of a path.
std::optional<Run> paneCommand(std::string_view address) {
    if (!address.starts_with(paneScheme)) return std::nullopt;
    std::string_view rest = address.substr(paneScheme.size());
    const std::size_t slash = rest.find('/');
    // Without a slash `slash` is npos, and substr then takes the whole rest as the program.
    const std::string_view program = rest.substr(0, slash);
    if (program != gnomeSettings && program != kdeSettings) return std::nullopt;
    Run run{"/usr/bin/" + std::string(program), {}};
    if (slash != std::string_view::npos) {
        const std::string_view page = rest.substr(slash + 1);
        // Also refuses an empty page and a second slash, since the page is everything after the
        // first one.
        if (!isPageName(page)) return std::nullopt;
        run.args.emplace_back(page);
    }
    return run;
}

// Uses the same normalisation and prefix table as commands(), so the two agree on what a quit
// query is. It looks at the prefix alone: "quit f" gives true although commands() returns no rows
// for one letter.
bool needsRunningApps(std::string_view query) {
    const std::string q = normalizedQuery(query);
    for (const auto& prefix : quitPrefixes)
        if (q.starts_with(prefix.text)) return true;
    return false;
}

// Compares whole ids, so "quit:" and "forcequit:" rows, which carry an application id, end at the
// final nullopt.
std::optional<Plan> plan(std::string_view id) {
    if (id == "sleep") return Run{"/usr/bin/systemctl", {"suspend"}};
    if (id == "displaysleep") return Run{"/usr/bin/xset", {"dpms", "force", "off"}};
    if (id == "lock")
        return LockScreen{{{"/usr/bin/loginctl", {"lock-session"}}, {"/usr/bin/xdg-screensaver", {"lock"}}}};
    if (id == "screensaver") return Run{"/usr/bin/xdg-screensaver", {"activate"}};
    // The single quotes belong to the values: gsettings prints and reads strings in GVariant text
    // form, quotes included.
    if (id == "darkmode")
        return ToggleSetting{"/usr/bin/gsettings", "org.gnome.desktop.interface", "color-scheme",
                             "'prefer-dark'", "'default'"};
    if (id == "emptytrash") return Run{"/usr/bin/gio", {"trash", "--empty"}};
    // Logging out through the session manager asks every application to quit; GNOME's mode 1
    // skips its own dialog (the program has already asked) but still lets applications object.
    // XFCE's second argument only decides whether the session is saved for the next login.
    if (id == "logout")
        return SessionManager{{gnomeSession("Logout", {std::uint32_t{1}}), kdeSession("logout"),
                               xfceSession("Logout", {false, false})},
                              {"/usr/bin/loginctl", {"terminate-session", "auto"}}};
    // At XFCE, restarting and shutting down take one flag, whether to save the session, where
    // logging out takes two. The systemctl command at the end is the direct way, without a session
    // manager.
    if (id == "restart")
        return SessionManager{
            {gnomeSession("RequestReboot"), kdeSession("logoutAndReboot"), xfceSession("Restart", {false})},
            systemctl("reboot")};
    if (id == "shutdown")
        return SessionManager{{gnomeSession("RequestShutdown"), kdeSession("logoutAndShutdown"),
                               xfceSession("Shutdown", {false})},
                              systemctl("poweroff")};
    return std::nullopt;
}

// An id that gets nullopt has no question to ask; that holds for sleep and lock, and for the
// force-quit rows, whose subtitle carries the warning instead.
std::optional<Confirmation> confirmation(std::string_view id) {
    const std::string quitDetail =
        l10n::tr("Your apps will quit. An app with unsaved changes may ask about them first.");
    if (id == "restart")
        return Confirmation{l10n::tr("Restart the computer now?"), quitDetail, l10n::tr("Restart")};
    if (id == "shutdown")
        return Confirmation{l10n::tr("Shut down the computer now?"), quitDetail, l10n::tr("Shut Down")};
    if (id == "logout") return Confirmation{l10n::tr("Log out now?"), quitDetail, l10n::tr("Log Out")};
    if (id == "emptytrash")
        return Confirmation{l10n::tr("Empty the Trash?"),
                            l10n::tr("The items in the Trash are deleted for good. This cannot be undone."),
                            l10n::tr("Empty Trash")};
    return std::nullopt;
}

std::optional<Confirmation> directConfirmation(std::string_view id) {
    // Must let through only ids that confirmation() knows, because its result is dereferenced
    // below without a test. Emptying the Trash has a confirmation too but involves no session
    // manager, so it stays out.
    if (id != "restart" && id != "shutdown" && id != "logout") return std::nullopt;
    // The question and the button text are kept; only the detail is replaced.
    auto alert = confirmation(id);
    // Translators: shown before logging out, restarting or shutting down without the desktop's
    // session manager, which is what normally lets applications ask to save their work.
    alert->detail = l10n::tr("No session manager answered, so your apps will not be asked about unsaved "
                             "changes. Anything unsaved will be lost.");
    return alert;
}

std::string symbol(std::string_view id) {
    if (id == "lock") return "system-lock-screen";
    if (id == "sleep") return "system-suspend";
    if (id == "displaysleep") return "video-display";
    if (id == "screensaver") return "preferences-desktop-screensaver";
    if (id == "darkmode") return "preferences-desktop-theme";
    if (id == "emptytrash") return "user-trash-full";
    if (id == "logout") return "system-log-out";
    if (id == "restart") return "system-reboot";
    if (id == "shutdown") return "system-shutdown";
    // Quit rows are told by their prefix, as the application id follows it. The order of these two
    // tests does not matter: "forcequit:" does not begin with "quit:".
    if (id.starts_with("forcequit:")) return "process-stop";
    if (id.starts_with("quit:")) return "application-exit";
    return "system-shutdown";
}

std::vector<Toggle> toggleable() {
    std::vector<Toggle> toggles;
    for (auto& action : actions())
        toggles.push_back({std::move(action.id), std::move(action.title)});
    // Not an id from actions(): commands() looks for exactly "quit" in the disabled set, and this
    // one switch covers both kinds of quit row.
    toggles.push_back({"quit", l10n::tr("Quit and Force Quit Apps")});
    return toggles;
}

} // namespace tarvello::SystemCommands
