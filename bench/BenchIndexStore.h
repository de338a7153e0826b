#pragma once
// A fresh index file (with its own name index) in a temporary folder of its own,
// removed with the folder when the store goes. Header only: each benchmark is a
// program of its own.

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"

#include "TemporaryFolder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tarvello::bench {

class IndexStore {
  public:
    explicit IndexStore(const std::string& prefix = "tarvello-bench")
        : folder_(temporaryFolder(prefix)) {
        index_ = std::make_unique<FileIndex>(folder_ + "/index.db");
        index_->setNames(std::make_shared<NameIndex>());
    }
    ~IndexStore() {
        index_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    IndexStore(const IndexStore&) = delete;
    IndexStore& operator=(const IndexStore&) = delete;

    FileIndex& index() { return *index_; }

  private:
    std::string folder_;
    std::unique_ptr<FileIndex> index_;
};

} // namespace tarvello::bench
