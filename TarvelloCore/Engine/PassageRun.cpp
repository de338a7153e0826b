// Question search's background side: the passage run (catch-up with the file index, then
// the embedding pass), the reactions to model changes and to the deletion of the passage
// index, the question-search status, and the stores and model handed to searches.

#include "Engine/SearchEngine.h"

#include "Engine/IndexCoverage.h"
#include "Engine/PassageIndexer.h"
#include "Engine/StatusLine.h"
#include "Index/FileIndex.h"
#include "Indexing/ExtractionGuard.h"
#include "Indexing/ReaderProcess.h"
#include "Localization/Localization.h"
#include "Passages/PassageEmbedPass.h"
#include "Passages/PassageStore.h"
#include "Passages/PassageText.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"

#include <utility>

namespace tarvello {

void SearchEngine::updatePassages(const TarvelloSettings& settings) {
    if (!settings.questionSearch) {
        cancelPassages_.set();
        return;
    }
    passagesQueue_->async([this, settings] { runPassagesOnQueue(settings); });
}

void SearchEngine::openPassageStoresOnQueue(bool withReader) {
    const std::string path = paths::join(services_.dataFolder, PassageStore::fileName);
    try {
        passageWriter_ = std::make_unique<PassageStore>(path);
    } catch (const PassageError&) {
        passageWriter_ = nullptr;
        return;
    }
    if (!withReader) return;
    std::lock_guard lock(readerLock_);
    if (passageReader_) return; // a search opened it already
    try {
        passageReader_ = std::make_unique<PassageStore>(path);
    } catch (const PassageError&) {
        passageReader_ = nullptr;
    }
}

void SearchEngine::announcePassages(std::string text, bool notify) {
    services_.main->post([weak = weak_from_this(), text = std::move(text), notify] {
        std::shared_ptr<SearchEngine> engine = weak.lock();
        if (!engine) return;
        engine->passageStatus_ = text;
        if (notify && engine->onStatusChange) engine->onStatusChange();
    });
}

void SearchEngine::runPassagesOnQueue(const TarvelloSettings& settings) {
    passageRunWaiting_ = false;
    if (closing_.isSet()) return;
    if (indexWaitsForRoom_) {
        // The stand-in lists no documents: the run follows the walk that comes with room.
        announcePassages(PassageIndexer::diskFullLine(), true);
        return;
    }
    if (!passageWriter_) openPassageStoresOnQueue(true);
    if (passageWriter_ && !passageIndexer_) {
        // PDF, office and RTF documents are read in the helper program, like the index's,
        // unless the documents are read by a reader of the caller's.
        PassageIndexer::OutsideReader readOutside;
        if (!services_.readPassages)
            readOutside = [reader = documentReader_, limit = services_.passageReadTimeout](
                              const std::string& path, const std::string& ext, std::int64_t size,
                              const std::function<bool()>& stop) {
                if (ext == "pdf")
                    return reader->readPages(path, PassageText::maxPdfPages, PassageText::maxChars, limit,
                                             stop);
                return reader->read(path, ext, size, PassageText::maxChars, PassageText::maxRtfSize, limit,
                                    stop);
            };
        passageIndexer_ = std::make_unique<PassageIndexer>(
            *passageWriter_, extractionGuard(), PassageIndexer::defaultMaxBytes,
            PassageIndexer::defaultMaxFiles, services_.readPassages, services_.passagePause,
            std::move(readOutside));
    }
    if (!passageIndexer_) {
        announcePassages(l10n::tr("Question search could not open its index."), false);
        return;
    }

    passagesRunning_ = true;
    cancelPassages_.clear();
    PassageIndexer::CatchUp input;
    // The rows of a folder taken out of the settings leave the index a page at a time: their
    // documents are neither read nor kept meanwhile.
    input.list = [this, removed = coveragePlan(settings).removed] {
        std::optional<std::vector<FileIndex::StoredFile>> files;
        {
            std::lock_guard lock(readerLock_);
            files = reader_->listFiles(PassageText::extensions());
        }
        if (files)
            std::erase_if(*files, [&](const FileIndex::StoredFile& file) {
                return pathranges::contains(removed, file.path);
            });
        return files;
    };
    // While a walk is owed the index may lack files that are still on disk.
    input.mayForget = !walkOwed_.load();
    input.shouldStop = [this] { return closing_.isSet() || cancelPassages_.isSet(); };
    input.energy = [this] { return energyVerdict(); };
    input.diskFull = [this] { return !dataDiskHasRoom(); };
    input.progress = [this](const std::string& text) { announcePassages(text, true); };
    const PassageIndexer::Summary summary = passageIndexer_->catchUp(input);
    // The words of the documents the run took out are merged away, between later work.
    if (!passageMergeQueued_) mergePassagesOnQueue();

    std::optional<std::int64_t> waitingForModel;
    std::optional<std::string> reason = summary.stoppedFor;
    PassageStore& store = passageIndexer_->store();
    if (!summary.stoppedFor) {
        // With a model, every passage without its vector gets one; a pass stopped for energy
        // resumes with the next run.
        const std::shared_ptr<LoadedModel> model = modelEmbedder();
        if (BatchEmbedder* embedder = model ? model->embedder() : nullptr) {
            const PassageEmbedPass::Result embedded =
                PassageEmbedPass::run(store, *embedder, PassageEmbedPass::defaultBatchSize, input.shouldStop,
                                      input.energy, input.progress);
            waitingForModel = embedded.remaining;
            reason = embedded.stoppedFor;
        }
    }
    passagesRunning_ = false;

    if (summary.pausedForFullDisk) {
        announcePassages(PassageIndexer::diskFullLine(), true);
        // Looked at again until there is room; the run then goes on where it stopped.
        scheduleUnlessQuitting(passageRetry_, services_.diskFullRetryDelay, [this, settings] {
            if (!closing_.isSet()) updatePassages(settings);
        });
        return;
    }
    announcePassages(StatusLine::passages(store.fileCount(), store.count(), waitingForModel, reason), true);

    if (summary.pausedForEnergy)
        scheduleUnlessQuitting(passageRetry_, services_.energyRetryDelay, [this, settings] {
            if (!closing_.isSet()) updatePassages(settings);
        });
}

void SearchEngine::modelChanged(const TarvelloSettings& settings) {
    services_.model->modelChanged();
    if (!services_.installedModel()) {
        // The model is gone: its vectors can never be matched by a question again.
        passagesQueue_->async([this] {
            if (!passageWriter_) openPassageStoresOnQueue(false);
            if (!passageWriter_) return;
            try {
                passageWriter_->clearVectors();
            } catch (const PassageError&) {
            }
        });
    }
    updatePassages(settings);
}

void SearchEngine::clearPassages() {
    cancelPassages_.set();
    passagesQueue_->async([this] {
        if (!passageWriter_) openPassageStoresOnQueue(false);
        if (!passageWriter_) return;
        try {
            passageWriter_->clear();
        } catch (const PassageError&) {
        }
        announcePassages(l10n::tr("Passage index deleted."), true);
        if (!passageMergeQueued_) mergePassagesOnQueue();
    });
}

PassageStore* SearchEngine::passageStoreForSearch() {
    if (passageReader_) return passageReader_.get();
    const std::string path = paths::join(services_.dataFolder, PassageStore::fileName);
    if (!fileio::exists(path)) return nullptr;
    try {
        passageReader_ = std::make_unique<PassageStore>(path);
    } catch (const PassageError&) {
        passageReader_ = nullptr;
    }
    return passageReader_.get();
}

std::shared_ptr<LoadedModel> SearchEngine::modelEmbedder() {
    return services_.model->modelEmbedder();
}

} // namespace tarvello
