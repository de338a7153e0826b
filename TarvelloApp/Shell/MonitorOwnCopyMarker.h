#pragma once
// The clipboard monitor as the receiver of the program's own-copy marks. Holds the monitor
// weakly: once it is gone, marks go nowhere.

#include "Clipboard/ClipboardMonitor.h"
#include "Platform/OwnCopyMarker.h"

#include <memory>

namespace tarvello {

class MonitorOwnCopyMarker final : public OwnCopyMarker {
public:
    explicit MonitorOwnCopyMarker(std::weak_ptr<ClipboardMonitor> monitor) : monitor_(std::move(monitor)) {}
    void noteOwnWrite() override {
        if (auto monitor = monitor_.lock()) monitor->noteOwnWrite();
    }

private:
    std::weak_ptr<ClipboardMonitor> monitor_;
};

} // namespace tarvello
