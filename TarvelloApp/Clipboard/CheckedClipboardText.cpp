#include "Clipboard/CheckedClipboardText.h"

#include "Platform/ClipboardContentReader.h"
#include "Platform/ClipboardOwner.h"

namespace tarvello {

CheckedClipboardText::CheckedClipboardText(std::shared_ptr<ClipboardContentReader> reader,
                                           std::shared_ptr<ClipboardOwner> owner)
    : reader_(std::move(reader)), owner_(std::move(owner)) {}

std::optional<std::string> CheckedClipboardText::read(const ClipPolicy& policy,
                                                      std::chrono::milliseconds limit) {
    ClipboardOwnership ownership;
    if (owner_) ownership = owner_->ownership();
    // An ignored application's copy never enters the program, whichever name the list knows.
    if (ownership.names && policy.ignoresAnyOf(ownership.names->all)) return std::nullopt;
    ClipboardReading reading = ownership.owner ? reader_->readContentOf(*ownership.owner, limit)
                                               : ClipboardReading{reader_->readContent(limit), false};
    // A reading that met another owner, or had no answer in time, carries no content.
    if (!reading.content || !reading.content->text || ClipPolicy::marksPrivate(reading.content->types)) {
        wipeText(reading.content);
        return std::nullopt;
    }
    std::optional<std::string> text = std::move(reading.content->text);
    wipeText(reading.content);
    return text;
}

} // namespace tarvello
