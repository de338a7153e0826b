#pragma once
// The session bus through QtDBus. Calls wait for their answer (at most 25 s) and may be made from
// any thread.

#include "Platform/SessionBus.h"

namespace tarvello {

class QtSessionBus final : public SessionBus {
public:
    bool hasOwner(const std::string& service) override;
    std::optional<Reason> call(const SystemCommands::DBusCall& call) override;
};

} // namespace tarvello
