#pragma once
// The desktop's clipboard as the clipboard history sees it. The desktop announces changes but
// keeps no count of them, so the count here is our own: it grows by one with every change
// announced, including the program's own writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

class Pasteboard {
  public:
    virtual ~Pasteboard() = default;

    // Grows with every new clipboard content.
    virtual std::int64_t changeCount() const = 0;
    // The plain text of the content; nothing when it has none (an image, say).
    virtual std::optional<std::string> text() const = 0;
    // The MIME types the content is offered in, in the owner's order; empty when there is none.
    virtual std::vector<std::string> types() const = 0;
};

} // namespace tarvello
