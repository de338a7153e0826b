/*
 * Opens the index database of a data folder and answers one command-line mode from it. Opening
 * loads a fresh name index from the database and attaches it before the object exists, so a search
 * never meets a half-filled one. Failures become a null object when opening and an empty list when
 * searching.
 */
#include "Shell/DataFolderIndex.h"

#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Platform/Linux/DesktopAppDisplayNames.h"
#include "Search/SmartSearch.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/DataFolder.h"

namespace tarvello {

DataFolderIndex::DataFolderIndex(std::string folder, std::unique_ptr<FileIndex> index)
    : folder_(std::move(folder)), index_(std::move(index)) {}

// Defined here because the header only declares FileIndex, and destroying the owning pointer needs
// the complete type.
DataFolderIndex::~DataFolderIndex() = default;

std::unique_ptr<DataFolderIndex> DataFolderIndex::open(const std::string& folder) {
    std::string trimmed = folder;
    // "/data/tarvello//" becomes "/data/tarvello", while a lone "/" is kept by the size check.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    try {
        auto index = std::make_unique<FileIndex>(trimmed + "/index.db");
        auto names = std::make_shared<NameIndex>();
        index->loadNames(*names, DesktopAppDisplayNames(DesktopAppDisplayNames::environmentLocale()));
        index->setNames(names);
        // The constructor is private, which std::make_unique cannot reach.
        return std::unique_ptr<DataFolderIndex>(new DataFolderIndex(trimmed, std::move(index)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<DataFolderIndex> DataFolderIndex::openForThisUser() {
    auto folder = datafolder::resolve(datafolder::currentEnvironment());
    if (!folder) {
        return nullptr;
    }
    return open(*folder);
}

std::int64_t DataFolderIndex::count() { return index_->count(); }

std::vector<FileRecord> DataFolderIndex::search(const std::string& query, int limit) {
    std::vector<FileRecord> records;
    try {
        auto result = SmartSearch::search(*index_, query, limit, SystemClock().now(), true, Calendar());
        for (auto& hit : result.hits) {
            records.push_back(std::move(hit.record));
        }
    } catch (const std::exception&) {
        // A search never fails towards the user: no lines.
    }
    return records;
}

} // namespace tarvello
