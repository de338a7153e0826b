#pragma once
// The clipboard through QClipboard: the change count rises on every dataChanged signal, which
// Qt sends for other programs' copies and, at once, for the program's own writes.

#include "Platform/Pasteboard.h"

#include <memory>

class QObject;

namespace tarvello {

class QtPasteboard final : public Pasteboard {
  public:
    // Needs a QGuiApplication.
    QtPasteboard();
    ~QtPasteboard() override;
    QtPasteboard(const QtPasteboard&) = delete;
    QtPasteboard& operator=(const QtPasteboard&) = delete;

    std::int64_t changeCount() const override { return count_; }
    std::optional<std::string> text() const override;
    std::vector<std::string> types() const override;

  private:
    void changed();

    std::int64_t count_ = 0;
    const void* ownData_ =
        nullptr; // the content of the program's own last write, while it owns the clipboard
    std::unique_ptr<QObject> context_; // ends the signal connection with this object
};

} // namespace tarvello
