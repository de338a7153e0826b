#pragma once
// How a system action is carried out, as plain data: the application layer executes a
// plan, and the dry-run mode describes it instead.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvello::SystemCommands {

// Start a program directly (no shell) with these arguments.
struct Run {
    std::string tool;              // absolute path of the executable
    std::vector<std::string> args; // passed unchanged

    friend bool operator==(const Run&, const Run&) = default;
};

// Lock the screen: run each command in turn until one exits with status 0.
struct LockScreen {
    std::vector<Run> attempts;

    friend bool operator==(const LockScreen&, const LockScreen&) = default;
};

// Flip a desktop setting between two values with gsettings: read it with readArgs(),
// then write with writeArgs() of what the read printed.
struct ToggleSetting {
    std::string tool; // the gsettings program
    std::string schema;
    std::string key;
    std::string onValue;  // GVariant text, such as "'prefer-dark'"
    std::string offValue; // GVariant text, such as "'default'"

    // "get", schema, key.
    std::vector<std::string> readArgs() const;
    // "set", schema, key and `offValue` when the current value (gsettings' output, quotes
    // and surrounding white space allowed) is `onValue`, otherwise `onValue`.
    std::vector<std::string> writeArgs(std::string_view currentOutput) const;

    friend bool operator==(const ToggleSetting&, const ToggleSetting&) = default;
};

// One method call on the session bus.
struct DBusCall {
    using Argument = std::variant<bool, std::uint32_t>;

    std::string service; // the bus name, such as "org.gnome.SessionManager"
    std::string path;
    std::string interface;
    std::string method;
    std::vector<Argument> args;

    friend bool operator==(const DBusCall&, const DBusCall&) = default;
};

// Log out, restart or shut down through the desktop's session manager, which asks every
// application to quit, so that an application with unsaved work can ask about it first.
// The runner uses the first call whose service has an owner on the session bus, after
// showing `confirmation(for:)`. Only when none is present may it run `fallback`, and only
// after the user accepted `directConfirmation(for:)`, which says that applications will
// not be asked.
struct SessionManager {
    std::vector<DBusCall> calls;
    Run fallback;

    friend bool operator==(const SessionManager&, const SessionManager&) = default;
};

using Plan = std::variant<Run, LockScreen, ToggleSetting, SessionManager>;

// A one-line description for the dry-run toast: a command line is its tool and
// arguments joined with single spaces.
std::string describe(const Plan& plan);

} // namespace tarvello::SystemCommands
