#pragma once
// Which application the user is working in. On Linux an application is named by its
// desktop-file id without ".desktop" ("org.keepassxc.KeePassXC") where it can be found, else
// by the class of its window ("KeePassXC").

#include "Platform/ApplicationNames.h"

#include <optional>
#include <string>

namespace tarvello {

class FrontApplication {
  public:
    virtual ~FrontApplication() = default;

    // The identifier of the application in front; nothing when there is none or it cannot be named.
    virtual std::optional<std::string> identifier() const = 0;
    // The same application with every name it goes by; by default its identifier alone.
    virtual std::optional<ApplicationNames> names() const {
        auto id = identifier();
        if (!id) return std::nullopt;
        return ApplicationNames::of(std::move(*id));
    }
};

} // namespace tarvello
