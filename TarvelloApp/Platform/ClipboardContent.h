#pragma once
// What the clipboard holds, as the clipboard history sees it.

#include "Support/Wipe.h"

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

// Wipes the text of a content that is discarded (it may be a password), before its memory goes.
inline void wipeText(std::optional<ClipboardContent>& content) {
    if (content && content->text) wipe::text(*content->text);
}

} // namespace tarvello
