#pragma once
// Reads the clipboard's plain text for "{clipboard}" in a snippet, from any thread without the
// main thread's help, so that a clipboard owner that does not answer delays only the one
// reading it, never the panel.

#include "Clipboard/ClipPolicy.h"

#include <chrono>
#include <optional>
#include <string>

namespace tarvello {

class ClipboardTextReader {
  public:
    virtual ~ClipboardTextReader() = default;
    // The clipboard's plain text; nothing when the clipboard holds none, when `policy` keeps
    // its copy out of the history (its owner ignored, the copy marked private) or its owner
    // gives no complete answer within `limit`. Any thread; one reading at a time.
    virtual std::optional<std::string> read(const ClipPolicy& policy, std::chrono::milliseconds limit) = 0;
};

} // namespace tarvello
