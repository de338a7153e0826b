#pragma once
// Reads the clipboard's text and MIME types from any thread without the main thread's help, so
// that a clipboard owner that does not answer delays only the one reading, never the panel.

#include "Platform/ClipboardContent.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace tarvello {

// A reading of the content that one owner holds.
struct ClipboardReading {
    // As readContent gives it; nothing also when `otherOwner`.
    std::optional<ClipboardContent> content;
    // The clipboard had another owner than the one asked for when the reading began, or changed
    // owner while it ran: nothing read from it is given.
    bool otherOwner = false;
    // The owner gave no complete answer within the limit (nor did it change): it may answer a
    // reading that waits longer, as a program under load does.
    bool late = false;
};

class ClipboardContentReader {
  public:
    virtual ~ClipboardContentReader() = default;
    // The clipboard's content (empty when nobody owns the clipboard); nothing when its owner gives
    // no complete answer within `limit`. Any thread; one reading at a time.
    virtual std::optional<ClipboardContent> readContent(std::chrono::milliseconds limit) = 0;
    // The content as `owner` (a ClipboardOwnership's owner) holds it, and only that: text that
    // a later owner may have answered with is never given. By default, for a reader that cannot
    // tell owners apart, the content of whoever owns the clipboard.
    virtual ClipboardReading readContentOf(std::uint32_t owner, std::chrono::milliseconds limit) {
        (void)owner;
        return {readContent(limit), false};
    }
};

} // namespace tarvello
