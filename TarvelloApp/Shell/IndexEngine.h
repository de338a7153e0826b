#pragma once
// A stand-in for the search engine until it lands: the panel's searches run on the data
// folder's index (file rows only); scanning, the clipboard history and the index commands
// do nothing.

#include "Shell/AppEngine.h"

#include <memory>
#include <mutex>

namespace tarvello {

class DataFolderIndex;

class IndexEngine final : public AppEngine {
  public:
    // Null when the data folder's index cannot be opened.
    static std::unique_ptr<IndexEngine> create(const ClipPolicy& policy);
    explicit IndexEngine(std::unique_ptr<DataFolderIndex> index);
    ~IndexEngine() override;

    Job prepareSearch(const std::string& query, const TarvelloSettings& settings,
                      const std::optional<std::string>& clipboardText) override;
    std::string status() const override { return {}; }
    void start(const TarvelloSettings&) override {}
    void settingsChanged(const TarvelloSettings&, const TarvelloSettings&) override {}
    void refreshUserActions(const TarvelloSettings&, bool) override {}
    void watchDrives(SettingsSource) override {}
    void recordClip(const std::string&, const std::optional<std::string>&, const std::vector<std::string>&,
                    const ClipPolicy&) override {}
    void rebuild(const TarvelloSettings&) override {}
    void forgetLearning() override {}
    void clearClipboard(const ClipPolicy&) override {}
    void shutdown() override {}

  private:
    struct Shared {
        std::mutex lock; // the reader lock: one search at a time
        std::unique_ptr<DataFolderIndex> index;
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace tarvello
