#pragma once
// Which application made the clipboard's current content, asked of the windowing system: on
// Linux an application is named as the front application is (see FrontApplication.h).

#include "Platform/ApplicationNames.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello {

// The clipboard's owner at one moment, taken together with the application it belongs to.
struct ClipboardOwnership {
    // The owner as the windowing system tells owners apart (on X11 the owner window, 0 while
    // nobody owns the clipboard): the content is read from this owner only
    // (ClipboardContentReader::readContentOf). Nothing where owners cannot be told apart.
    std::optional<std::uint32_t> owner;
    std::optional<ApplicationNames> names;
};

class ClipboardOwner {
  public:
    virtual ~ClipboardOwner() = default;

    // The identifier of the application owning the clipboard's content; nothing when the
    // clipboard has no owner or no window of the owner names an application.
    virtual std::optional<std::string> application() const = 0;
    // The same application with every name it goes by; by default its identifier alone.
    virtual std::optional<ApplicationNames> names() const {
        auto id = application();
        if (!id) return std::nullopt;
        return ApplicationNames::of(std::move(*id));
    }
    // The owner now and its application's names, both of the same owner; by default no owner
    // and names().
    virtual ClipboardOwnership ownership() const { return {std::nullopt, names()}; }
};

} // namespace tarvello
