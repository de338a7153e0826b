/*
 * Answers the command-line modes through the reader connection of a search engine that this object
 * holds for as long as it lives. Opening reads the clipboard policy from the stored settings
 * first, since the engine is made with it. A missing data folder or an engine that could not be
 * made gives null, so an existing object made this way has an engine behind it.
 */
#include "Shell/EngineModeIndex.h"

#include "Engine/SearchEngine.h"
#include "Index/FileIndex.h"
#include "Search/SmartSearch.h"
#include "Shell/SearchEngineAdapter.h"
#include "Shell/SettingsStore.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Support/DefaultsStore.h"

namespace tarvello {

EngineModeIndex::EngineModeIndex(std::shared_ptr<SearchEngine> engine) : engine_(std::move(engine)) {}

EngineModeIndex::~EngineModeIndex() = default;

std::unique_ptr<EngineModeIndex> EngineModeIndex::open(const std::string& dataFolder,
                                                       std::shared_ptr<DefaultsStore> defaults) {
    // The policy is copied out because the temporary settings store is gone after this statement.
    // It must also come before the next line, which moves `defaults` away.
    const ClipPolicy policy = SettingsStore(*defaults).settings().clipboard;
    auto engine = SearchEngineAdapter::makeEngine(dataFolder, policy, std::move(defaults));
    return engine ? std::make_unique<EngineModeIndex>(std::move(engine)) : nullptr;
}

std::unique_ptr<EngineModeIndex> EngineModeIndex::openForThisUser() {
    const auto folder = SearchEngine::supportDir();
    if (!folder) return nullptr;
    return open(*folder, std::make_shared<DefaultsStore>(DefaultsStore::defaultPath()));
}

std::int64_t EngineModeIndex::count() {
    return engine_->reader().count();
}

std::string EngineModeIndex::supportDir() const {
    // Trailing slashes are trimmed from a copy, as the interface promises: "/data/" is reported as
    // "/data", and "/" stays.
    std::string folder = engine_->dataFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::vector<FileRecord> EngineModeIndex::search(const std::string& query, int limit) {
    std::vector<FileRecord> records;
    try {
        auto result = SmartSearch::search(engine_->reader(), query, limit, SystemClock().now(), true, Calendar());
        for (auto& hit : result.hits) records.push_back(std::move(hit.record));
    } catch (const std::exception&) {
        // A search never fails towards the user: no lines.
    }
    return records;
}

} // namespace tarvello
