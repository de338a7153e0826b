#pragma once
// The clipboard's text read through an X11 connection of its own, beside Qt's: the selection
// is converted to UTF8_STRING (else STRING) into a property of a hidden window of that
// connection, large texts arriving in INCR chunks. A reading that runs out of time closes the
// connection, so that a late answer can never be taken for the next one's.

#include "Platform/ClipboardTextReader.h"

#include <memory>
#include <mutex>
#include <string>

struct xcb_connection_t;

namespace tarvello {

class X11ClipboardTextReader final : public ClipboardTextReader {
  public:
    // Texts longer than this are not read (the snippet gets no clipboard text).
    static constexpr std::size_t maximumBytes = 16u << 20;

    // Connects to `display` (an X11 display name, as in DISPLAY) at the first reading.
    explicit X11ClipboardTextReader(std::string display);
    // On the display of the program's own X11 connection; null when the program does not run
    // on X11.
    static std::unique_ptr<X11ClipboardTextReader> forThisSession();
    ~X11ClipboardTextReader() override;
    X11ClipboardTextReader(const X11ClipboardTextReader&) = delete;
    X11ClipboardTextReader& operator=(const X11ClipboardTextReader&) = delete;

    std::optional<std::string> read(std::chrono::milliseconds limit) override;

  private:
    struct Connection;
    bool connect();
    void disconnect();

    std::mutex mutex_;
    std::string display_;
    std::unique_ptr<Connection> connection_;
};

} // namespace tarvello
