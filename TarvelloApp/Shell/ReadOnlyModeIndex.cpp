#include "Shell/ReadOnlyModeIndex.h"

#include "Engine/SearchEngine.h"
#include "Index/AppFolders.h"
#include "Index/FileIndex.h"
#include "Index/NameIndex.h"
#include "Index/NameIndexFile.h"
#include "Platform/AppDisplayNames.h"
#include "Search/SmartSearch.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/DataFolder.h"
#include "Support/Paths.h"

#include <sqlite3.h>

namespace tarvello {

ReadOnlyModeIndex::ReadOnlyModeIndex(std::string dataFolder, std::unique_ptr<FileIndex> index)
    : dataFolder_(std::move(dataFolder)), index_(std::move(index)) {
    while (dataFolder_.size() > 1 && dataFolder_.back() == '/')
        dataFolder_.pop_back();
}

ReadOnlyModeIndex::~ReadOnlyModeIndex() = default;

namespace {

// A run of this process reads a few hundred pages of the index once each. Mapping the file
// would cost a page fault for every page touched, and a large cache fresh memory for every
// page read; read into a small cache that is reused, each page costs one read from the
// system's file cache instead. The cache is counted in bytes (256 KiB): 64 pages of an
// index made with 4 KiB pages, 16 of one made with 16 KiB pages, where 64 pages would be
// 1 MiB of fresh memory, a fault for every 4 KiB of it.
constexpr const char* kOneRunPragmas = "PRAGMA mmap_size=0; PRAGMA cache_size=-256;";

} // namespace

std::unique_ptr<ReadOnlyModeIndex> ReadOnlyModeIndex::open(const std::string& dataFolder) {
    try {
        auto index = std::make_unique<FileIndex>(paths::join(dataFolder, SearchEngine::indexFileName),
                                                 FileIndex::Access::readOnly);
        index->execute(kOneRunPragmas);
        return std::make_unique<ReadOnlyModeIndex>(dataFolder, std::move(index));
    } catch (const IndexError&) {
        return nullptr;
    }
}

std::unique_ptr<ReadOnlyModeIndex> ReadOnlyModeIndex::openForThisUser() {
    // SearchEngine::supportDir(), without linking the engine into the command-line program.
    const auto folder = datafolder::resolve(datafolder::currentEnvironment(), appFolders::folderName(std::nullopt));
    if (!folder) return nullptr;
    return open(*folder);
}

std::optional<std::int64_t> ReadOnlyModeIndex::count() {
    // FileIndex::count() reads a failure as 0; a damaged table must say so instead.
    try {
        FileIndex::Statement statement = index_->prepared("SELECT COUNT(*) FROM files");
        if (!statement.step()) return std::nullopt;
        return statement.integer(0);
    } catch (const IndexError&) {
        return std::nullopt;
    }
}

std::string ReadOnlyModeIndex::supportDir() const {
    return dataFolder_;
}

std::shared_ptr<NameIndex> ReadOnlyModeIndex::loadNames(const AppDisplayNames& displayNames) {
    try {
        // The running program's saved copy, with the rows added since read from the index.
        const std::int64_t highest = index_->highestFileID();
        if (auto saved = nameindexfile::read(paths::join(dataFolder_, nameindexfile::fileName),
                                             paths::join(dataFolder_, SearchEngine::indexFileName), highest)) {
            index_->loadNamesAfter(*saved->names, displayNames, saved->highestID);
            return saved->names;
        }
    } catch (const IndexError&) {
        // read every name below
    }
    return namesOfTheIndex(displayNames);
}

std::shared_ptr<NameIndex> ReadOnlyModeIndex::namesOfTheIndex(const AppDisplayNames& displayNames) {
    auto names = std::make_shared<NameIndex>();
    index_->loadNames(*names, displayNames);
    return names;
}

std::vector<FileRecord> ReadOnlyModeIndex::search(const std::string& query, int limit) {
    std::vector<FileRecord> records;
    try {
        // The panel searches with every name loaded (applications also under the names the
        // desktop shows), so the same query ranks the same here. One read transaction: the
        // names added since the saved copy and every statement of the search see the same
        // state of the index.
        index_->execute("BEGIN");
        const std::shared_ptr<const AppDisplayNames> displayNames = AppDisplayNames::system();
        // The saved copy may be behind the index: the running program writes it again only
        // once many changes have gathered, and a removed row's id may have been given to a new
        // file since. Every row the search finds through the names is checked against them.
        index_->checkNamesAgainstRows(displayNames);
        index_->setNames(loadNames(*displayNames));
        const Date now = SystemClock().now();
        auto result = SmartSearch::search(*index_, query, limit, now, true, Calendar());
        if (index_->namesDisagreed()) {
            // The copy named rows that are gone or are other files now: the names are read
            // from the index itself, in the same read transaction, and the search runs again.
            index_->setNames(namesOfTheIndex(*displayNames));
            result = SmartSearch::search(*index_, query, limit, now, true, Calendar());
        }
        for (auto& hit : result.hits)
            records.push_back(std::move(hit.record));
    } catch (const std::exception&) {
        // A search never fails towards the user: no lines.
    }
    sqlite3_exec(index_->handle(), "COMMIT", nullptr, nullptr, nullptr);
    return records;
}

} // namespace tarvello
