/*
 * Turns a typed query into file rows from the data folder's index. prepareSearch only captures
 * what the search needs; the job it returns does the work when called. Engine and jobs share
 * ownership of index and lock, so a job can outlive the engine, and jobs of one engine search one
 * at a time.
 */
#include "Shell/IndexEngine.h"

#include "Shell/DataFolderIndex.h"

namespace tarvello {

IndexEngine::IndexEngine(std::unique_ptr<DataFolderIndex> index) : shared_(std::make_shared<Shared>()) {
    shared_->index = std::move(index);
}

IndexEngine::~IndexEngine() = default;

std::unique_ptr<IndexEngine> IndexEngine::create(const ClipPolicy&) {
    auto index = DataFolderIndex::openForThisUser();
    if (!index) {
        return nullptr;
    }
    return std::make_unique<IndexEngine>(std::move(index));
}

IndexEngine::Job IndexEngine::prepareSearch(const std::string& query, const TarvelloSettings& settings,
                                            const std::optional<std::string>&) {
    auto shared = shared_;
    int limit = static_cast<int>(settings.resultLimit);
    return [shared, query, limit] {
        std::vector<Suggestion> rows;
        if (query.find_first_not_of(" \t\n") == std::string::npos) {
            return rows;
        }
        std::lock_guard guard(shared->lock);
        for (auto& record : shared->index->search(query, limit)) {
            auto slash = record.path.rfind('/');
            std::string folder = slash == std::string::npos ? std::string() : record.path.substr(0, slash);
            std::string title = record.name;
            // Braces evaluate left to right, so the path is read before record is moved away.
            rows.push_back(Suggestion{"file:" + record.path, title, folder, Suggestion::File{std::move(record)}});
        }
        return rows;
    };
}

} // namespace tarvello
