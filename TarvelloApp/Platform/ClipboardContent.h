#pragma once
// What the clipboard holds, as the clipboard history sees it.

#include <optional>
#include <string>
#include <vector>

namespace tarvello {

struct ClipboardContent {
    // The plain text; nothing when the content has none (an image, say).
    std::optional<std::string> text;
    // The MIME types the content is offered in, in the owner's order.
    std::vector<std::string> types;
};

} // namespace tarvello
