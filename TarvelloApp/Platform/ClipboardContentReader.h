#pragma once
// Reads the clipboard's text and MIME types from any thread without the main thread's help, so
// that a clipboard owner that does not answer delays only the one reading, never the panel.

#include "Platform/ClipboardContent.h"

#include <chrono>
#include <optional>

namespace tarvello {

class ClipboardContentReader {
  public:
    virtual ~ClipboardContentReader() = default;
    // The clipboard's content (empty when nobody owns the clipboard); nothing when its owner gives
    // no complete answer within `limit`. Any thread; one reading at a time.
    virtual std::optional<ClipboardContent> readContent(std::chrono::milliseconds limit) = 0;
};

} // namespace tarvello
