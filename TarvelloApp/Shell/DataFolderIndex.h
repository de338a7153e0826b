#pragma once
// The file index of a data folder, opened for one command-line mode: a reader with its own
// name index, never scanned and never shared. It stands where the search engine's reader
// connection stands once the engine exists.

#include "Shell/CommandLineModes.h"

#include <memory>
#include <string>

namespace tarvello {

class FileIndex;

class DataFolderIndex final : public commandline::ModeIndex {
  public:
    // Opens "index.db" in `folder`; null when it cannot be opened.
    static std::unique_ptr<DataFolderIndex> open(const std::string& folder);
    // The data folder of this user (created when missing); null when there is none.
    static std::unique_ptr<DataFolderIndex> openForThisUser();

    ~DataFolderIndex() override;

    std::int64_t count() override;
    std::string supportDir() const override { return folder_; }
    std::vector<FileRecord> search(const std::string& query, int limit) override;

  private:
    DataFolderIndex(std::string folder, std::unique_ptr<FileIndex> index);

    std::string folder_;
    std::unique_ptr<FileIndex> index_;
};

} // namespace tarvello
