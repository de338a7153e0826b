#pragma once
// Turns the machine's energy state into a verdict for background indexing: run
// normally, index only the application folders and say why, or pause and say why.

#include "Indexing/EnergyState.h"

#include <optional>
#include <string>
#include <variant>

namespace tarvello::EnergyPolicy {

// Index only the application folders now, show the message, retry the rest later.
struct AppsOnly {
    std::string message;
    friend bool operator==(const AppsOnly&, const AppsOnly&) = default;
};

// Index nothing now, show the message, retry later.
struct Pause {
    std::string message;
    friend bool operator==(const Pause&, const Pause&) = default;
};

// Work normally.
struct Run {
    friend bool operator==(const Run&, const Run&) = default;
};

using Verdict = std::variant<AppsOnly, Pause, Run>;

// The first rule that applies: a serious thermal state indexes applications only,
// a critical one pauses; the power-saver profile and a battery below 20 percent
// (while on battery) index applications only; otherwise run. Messages are localised.
Verdict verdict(const EnergyState& state);

// The verdict's message for the status line; nothing for `Run`.
std::optional<std::string> message(const Verdict& verdict);

} // namespace tarvello::EnergyPolicy
