/*
 * Turns the plan types into text and arguments without running anything. describe() tests the
 * variant's alternatives in turn and builds one line from the small helpers above it. The setting
 * toggle works in two steps: the output of a read made with readArgs() goes into writeArgs(),
 * which picks the value to write.
 */
#include "Actions/SystemPlan.h"

#include "Support/Text.h"

namespace tarvello::SystemCommands {
namespace {

std::string commandLine(const Run& run) {
    std::string line = run.tool;
    for (const auto& arg : run.args)
        line += " " + arg;
    return line;
}

std::string argumentText(const DBusCall::Argument& argument) {
    if (const bool* flag = std::get_if<bool>(&argument)) return *flag ? "true" : "false";
    return std::to_string(std::get<std::uint32_t>(argument));
}

std::string callText(const DBusCall& call) {
    std::string text = call.service + " " + call.path + " " + call.interface + "." + call.method;
    for (const auto& argument : call.args)
        text += " " + argumentText(argument);
    return text;
}

// gsettings prints a string as 'value'; compare without the quotes.
std::string unquoted(std::string_view value) {
    std::string text = text::trimWhitespaceAndNewlines(value);
    // The size check keeps a lone quote, which is both front and back, from being stripped as a
    // pair.
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

} // namespace

std::vector<std::string> ToggleSetting::readArgs() const {
    return {"get", schema, key};
}

std::vector<std::string> ToggleSetting::writeArgs(std::string_view currentOutput) const {
    // Both sides lose their quotes, so a printed 'prefer-dark' with a newline matches the stored
    // onValue. A third value counts as off and leads to onValue. The stored text is written with
    // its quotes intact.
    const bool isOn = unquoted(currentOutput) == unquoted(onValue);
    return {"set", schema, key, isOn ? offValue : onValue};
}

std::string describe(const Plan& plan) {
    if (const auto* run = std::get_if<Run>(&plan)) return commandLine(*run);
    if (const auto* lock = std::get_if<LockScreen>(&plan)) {
        std::string text = "lock screen:";
        for (std::size_t i = 0; i < lock->attempts.size(); ++i)
            text += (i == 0 ? " " : ", else ") + commandLine(lock->attempts[i]);
        return text;
    }
    if (const auto* toggle = std::get_if<ToggleSetting>(&plan)) {
        return toggle->tool + " set " + toggle->schema + " " + toggle->key + " " + toggle->onValue + " or " +
               toggle->offValue;
    }
    // The other three alternatives have returned by now. A new alternative in Plan needs its own
    // branch above, or this get throws.
    const auto& session = std::get<SessionManager>(plan);
    std::string text = "session manager:";
    for (std::size_t i = 0; i < session.calls.size(); ++i)
        text += (i == 0 ? " " : ", or ") + callText(session.calls[i]);
    return text + "; without one: " + commandLine(session.fallback);
}

} // namespace tarvello::SystemCommands
