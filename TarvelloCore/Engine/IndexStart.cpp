#include "Engine/SearchEngine.h"

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Platform/AppDisplayNames.h"

namespace tarvello {

void SearchEngine::start(const TarvelloSettings&) {
    indexQueue_->async([this] {
        if (!writer_->names()) {
            auto names = std::make_shared<NameIndex>();
            writer_->loadNames(*names, *services_.appNames);
            writer_->setNames(names);
            reader_->setNames(names);
        }
        refreshStatus();
    });
}

ScanConfig SearchEngine::config(const TarvelloSettings&) const {
    return ScanConfig();
}

void SearchEngine::scan(const TarvelloSettings&, std::optional<std::string>) {}

std::vector<std::string> SearchEngine::connectedDrives() const {
    return {};
}

void SearchEngine::watchDrives(std::function<std::optional<TarvelloSettings>()>) {}

void SearchEngine::rebuild(const TarvelloSettings&) {}

void SearchEngine::checkIndex(std::function<void(IndexHealth)>) {}

void SearchEngine::stopIndexing() {
    cancelScan_.set();
}

std::optional<std::string> SearchEngine::currentFingerprint() const {
    std::lock_guard lock(fingerprintLock_);
    return currentFingerprint_;
}

void SearchEngine::settingsChanged(const TarvelloSettings& from, const TarvelloSettings& to) {
    if (to.clipboard.memoryOnly && !from.clipboard.memoryOnly) {
        lastClipPolicy_ = to.clipboard;
        deleteClipHistoryFile();
    }
}

} // namespace tarvello
