#pragma once
// The user's keyboard layout, asked for the character a key gives, so that shortcuts can be
// shown the way the keys are labelled (a German layout shows Z on the key a US layout
// calls Y).

#include <cstdint>
#include <optional>
#include <string>

namespace tarvello {

class KeyboardLayout {
  public:
    virtual ~KeyboardLayout() = default;

    // The text the current ASCII-capable layout gives the key at the stored (portable) key code
    // with no modifier held, as it is (not upper-cased). Nothing when the key is unknown, the key
    // gives no text, no layout can be read, or the caller is not on the main thread.
    virtual std::optional<std::string> text(std::uint32_t keyCode) const = 0;
};

} // namespace tarvello
