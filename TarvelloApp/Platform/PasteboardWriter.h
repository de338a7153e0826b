#pragma once
// Writing the desktop's clipboard. The change count is the same count the clipboard history
// reads (Pasteboard::changeCount()): it has grown by the time a write returns, so the count read
// right after a write names exactly that write's content.

#include <cstdint>
#include <map>
#include <string>

namespace tarvello {

class PasteboardWriter {
public:
    virtual ~PasteboardWriter() = default;

    // Grows with every new clipboard content, the program's own writes included.
    virtual std::int64_t changeCount() const = 0;
    // Replaces the content with `text` as plain text, offered together with `extras`
    // (MIME type → bytes) when given.
    virtual void writeText(const std::string& text, const std::map<std::string, std::string>& extras = {}) = 0;
    // Empties the clipboard.
    virtual void clear() = 0;
};

} // namespace tarvello
