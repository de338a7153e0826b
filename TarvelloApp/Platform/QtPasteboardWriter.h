#pragma once
// Writes the clipboard through QClipboard. The change count is read from the Pasteboard the
// clipboard history watches, so both speak of the same count.

#include "Platform/PasteboardWriter.h"

#include <memory>

namespace tarvello {

class Pasteboard;

class QtPasteboardWriter final : public PasteboardWriter {
public:
    // Needs a QGuiApplication.
    explicit QtPasteboardWriter(std::shared_ptr<Pasteboard> counter);

    std::int64_t changeCount() const override;
    void writeText(const std::string& text, const std::map<std::string, std::string>& extras) override;
    void clear() override;

private:
    std::shared_ptr<Pasteboard> counter_;
};

} // namespace tarvello
