#pragma once
// Reads the clipboard's plain text from any thread without the main thread's help, so that a
// clipboard owner that does not answer delays only the one reading it, never the panel.

#include <chrono>
#include <optional>
#include <string>

namespace tarvello {

class ClipboardTextReader {
  public:
    virtual ~ClipboardTextReader() = default;
    // The clipboard's plain text; nothing when the clipboard holds none or its owner gives no
    // complete answer within `limit`. Any thread; one reading at a time.
    virtual std::optional<std::string> read(std::chrono::milliseconds limit) = 0;
};

} // namespace tarvello
