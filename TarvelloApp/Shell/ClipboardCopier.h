#pragma once
// Every text the program itself puts on the clipboard goes through here. Each write is marked
// as the program's own right after it is made, so that the clipboard history skips exactly that
// write. A concealed copy (a generated password) is offered with the markers password managers
// use, and is cleared 60 s later unless something else has been copied since.
//
// Main thread only.

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace tarvello {

class OwnCopyMarker;
class PasteboardWriter;
class Scheduler;

class ClipboardCopier {
public:
    static constexpr std::chrono::seconds concealedLifetime{60};
    static constexpr const char* concealedType = "org.nspasteboard.ConcealedType";
    static constexpr const char* passwordHintType = "x-kde-passwordManagerHint";

    // `marker` may be null (no clipboard history runs).
    ClipboardCopier(std::shared_ptr<PasteboardWriter> pasteboard, std::shared_ptr<OwnCopyMarker> marker,
                    std::shared_ptr<Scheduler> scheduler);

    void copy(const std::string& text, bool concealed);

    // What a concealed copy is offered with besides its text: the KDE password hint "secret"
    // and an empty concealed-type item.
    static std::map<std::string, std::string> concealedExtras();

private:
    std::shared_ptr<PasteboardWriter> pasteboard_;
    std::shared_ptr<OwnCopyMarker> marker_;
    std::shared_ptr<Scheduler> scheduler_;
};

} // namespace tarvello
