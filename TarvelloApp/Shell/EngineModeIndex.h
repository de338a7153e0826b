#pragma once
// The index as the "--status" and "--find" modes see it: the reader connection of an engine
// made for the mode alone and never started, so no scan or search shares the connection.

#include "Shell/CommandLineModes.h"

#include <memory>

namespace tarvello {

class DefaultsStore;
class SearchEngine;

class EngineModeIndex final : public commandline::ModeIndex {
  public:
    explicit EngineModeIndex(std::shared_ptr<SearchEngine> engine);
    // A settings store over `defaults` and, with its clipboard policy, an engine of its own on
    // the index of `dataFolder`. Null when the index cannot be opened.
    static std::unique_ptr<EngineModeIndex> open(const std::string& dataFolder, std::shared_ptr<DefaultsStore> defaults);
    // The same for this user's data folder and defaults file; null without a data folder.
    static std::unique_ptr<EngineModeIndex> openForThisUser();
    ~EngineModeIndex() override;

    std::int64_t count() override;
    std::string supportDir() const override;
    std::vector<FileRecord> search(const std::string& query, int limit) override;

  private:
    std::shared_ptr<SearchEngine> engine_;
};

} // namespace tarvello
