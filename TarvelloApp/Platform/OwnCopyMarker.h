#pragma once
// How the clipboard history learns that a clipboard change was the program's own. Called right
// after each of the program's own writes: the history takes the clipboard's content at that
// moment (its change count) as seen, so exactly that write is skipped and nothing the user copies
// later is. ClipboardMonitor::noteOwnWrite() is the receiving end.

namespace tarvello {

class OwnCopyMarker {
public:
    virtual ~OwnCopyMarker() = default;
    virtual void noteOwnWrite() = 0;
};

} // namespace tarvello
