#pragma once
// Method calls on the desktop session's message bus (D-Bus).

#include "Actions/Reason.h"
#include "Actions/SystemPlan.h"

#include <optional>
#include <string>

namespace tarvello {

class SessionBus {
public:
    virtual ~SessionBus() = default;

    // True when some program owns the bus name now.
    virtual bool hasOwner(const std::string& service) = 0;
    // Calls the method and waits for its answer: nothing on success, else why it failed (the
    // error's text as the service wrote it, or that there is no bus).
    virtual std::optional<Reason> call(const SystemCommands::DBusCall& call) = 0;
};

} // namespace tarvello
