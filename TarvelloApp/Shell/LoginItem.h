#pragma once
// Open at login, as an XDG autostart file: "tarvello.desktop" in the "autostart" folder of the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). Turning it on writes the file,
// turning it off removes it; it is on while the file is there and not marked Hidden. No approval
// by the user is ever needed here.

#include <optional>
#include <string>

namespace tarvello {

class LoginItem {
public:
    // `configHome` is the configuration folder; `executable` the program to start at login.
    LoginItem(std::string configHome, std::string executable);
    // For this user and this program ($XDG_CONFIG_HOME and /proc/self/exe).
    static LoginItem forThisUser();

    std::string filePath() const;
    bool isEnabled() const;
    // Turns open-at-login on or off; returns whether it is on afterwards. A failure is written to
    // the error log as "Tarvello login item: " and the reason, and kept in lastError().
    bool set(bool on);
    const std::optional<std::string>& lastError() const { return lastError_; }

    // Why it is not on (the autostart folder could not be written).
    static std::string approvalNote();

    // The autostart file for a program at `executable`.
    static std::string fileText(const std::string& executable);
    // `argument` written as one argument of an Exec key.
    static std::string execArgument(const std::string& argument);

private:
    std::string configHome_;
    std::string executable_;
    std::optional<std::string> lastError_;
};

} // namespace tarvello
