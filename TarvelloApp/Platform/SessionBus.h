#pragma once
// Method calls on the desktop session's message bus (D-Bus).

#include "Actions/SystemPlan.h"

#include <optional>
#include <string>

namespace tarvello {

class SessionBus {
public:
    virtual ~SessionBus() = default;

    // True when some program owns the bus name now.
    virtual bool hasOwner(const std::string& service) = 0;
    // Calls the method and waits for its answer: nothing on success, else the error's text.
    virtual std::optional<std::string> call(const SystemCommands::DBusCall& call) = 0;
};

} // namespace tarvello
