#pragma once
// System actions (lock, sleep, log out …), quitting running applications and opening
// pages of the desktop's settings program: the fixed tables, the matching of typed text
// against them, and what the rest of the program needs to know about each action (its
// icon, its plan and the alert shown before it). Holds no state and runs nothing.

#include "Actions/RunningApp.h"
#include "Actions/SettingsPane.h"
#include "Actions/SystemCommand.h"
#include "Actions/SystemConfirmation.h"
#include "Actions/SystemPlan.h"
#include "Platform/Desktop.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::SystemCommands {

// One system action, with its title and subtitle in the current language; the keywords
// are not translated.
struct Action {
    std::string id;
    std::string title;
    std::string subtitle;
    std::vector<std::string> keywords;
};

// An entry of the settings window's list of switches.
struct Toggle {
    std::string id;
    std::string title;

    friend bool operator==(const Toggle&, const Toggle&) = default;
};

// The nine actions in their fixed order, rebuilt on every call.
std::vector<Action> actions();

// The rows for typed text. A text beginning with "force quit ", "kill " or "quit " gives
// only quit rows (at most 4; none when "quit" is disabled); otherwise the actions whose
// keyword equals the text, or begins with it when it has 4 characters or more; in a language
// other than English the shown title and each of its words count as keywords too. Disabled
// ids are left out, and so is dark mode where the desktop has no such setting.
std::vector<Command> commands(std::string_view query, const std::vector<RunningApp>& running,
                              const std::set<std::string>& disabled, Desktop desktop);

// The settings pages matching the text (after an optional "settings ", "system settings "
// or "preferences "), in table order; only pages the desktop's settings program has.
std::vector<Pane> panes(std::string_view query, Desktop desktop);

// The command that opens a settings page given by a pane's address; nothing for any other
// address. Only the known settings programs and plain page names are accepted.
std::optional<Run> paneCommand(std::string_view address);

// True when the trimmed, lower-cased text begins with one of the quit prefixes, so that
// the caller must list the running applications.
bool needsRunningApps(std::string_view query);

// How an action is carried out; nothing for unknown ids and the quit ids.
std::optional<Plan> plan(std::string_view id);

// The alert shown before restart, shut down, log out and emptying the Trash.
std::optional<Confirmation> confirmation(std::string_view id);

// The alert shown before log out, restart or shut down go ahead without the session
// manager: it says that applications will not be asked about unsaved work.
std::optional<Confirmation> directConfirmation(std::string_view id);

// The icon-theme name (freedesktop naming) of a command row.
std::string symbol(std::string_view id);

// The nine actions with their titles, then "quit" for the quit and force-quit rows.
std::vector<Toggle> toggleable();

} // namespace tarvello::SystemCommands
