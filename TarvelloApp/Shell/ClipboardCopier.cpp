#include "Shell/ClipboardCopier.h"

#include "Platform/OwnCopyMarker.h"
#include "Platform/PasteboardWriter.h"
#include "Platform/Scheduler.h"

namespace tarvello {

ClipboardCopier::ClipboardCopier(std::shared_ptr<PasteboardWriter> pasteboard, std::shared_ptr<OwnCopyMarker> marker,
                                 std::shared_ptr<Scheduler> scheduler)
    : pasteboard_(std::move(pasteboard)), marker_(std::move(marker)), scheduler_(std::move(scheduler)) {}

std::map<std::string, std::string> ClipboardCopier::concealedExtras() {
    return {{passwordHintType, "secret"}, {concealedType, ""}};
}

void ClipboardCopier::copy(const std::string& text, bool concealed) {
    pasteboard_->writeText(text, concealed ? concealedExtras() : std::map<std::string, std::string>{});
    if (marker_) marker_->noteOwnWrite();
    if (!concealed || !scheduler_) return;

    // The clear is never cancelled; a later concealed copy schedules its own, and a clear whose
    // copy is no longer the newest content does nothing.
    const std::int64_t written = pasteboard_->changeCount();
    scheduler_->after(std::chrono::duration_cast<std::chrono::milliseconds>(concealedLifetime),
                      [pasteboard = pasteboard_, marker = marker_, written] {
                          if (pasteboard->changeCount() != written) return;
                          pasteboard->clear();
                          if (marker) marker->noteOwnWrite();
                      });
}

} // namespace tarvello
