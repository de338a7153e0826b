#include "Engine/PassageIndexer.h"

#include "Indexing/ExtractionGuard.h"
#include "Indexing/ReaderHelper.h"
#include "Indexing/ReaderProcess.h"
#include "Indexing/ScanFailure.h"
#include "Localization/Localization.h"
#include "Passages/PassageStore.h"
#include "Passages/PassageText.h"
#include "Support/Paths.h"
#include <algorithm>
#include <set>
#include <thread>

namespace tarvello {

// The stop phrases say why background work ended; they stand in parentheses after a
// status line.

std::string PassageIndexer::stoppedPhrase() {
    return l10n::tr("stopped");
}

std::string PassageIndexer::energyPhrase() {
    return l10n::tr("paused to save battery or cool down");
}

std::string PassageIndexer::diskLimitPhrase() {
    return l10n::tr("reached the disk limit");
}

std::string PassageIndexer::listingFailedPhrase() {
    return l10n::tr("could not read the file index");
}

std::string PassageIndexer::diskFullLine() {
    return l10n::tr("Question search paused: the disk is full. Free some space and Tarvello will carry on.");
}

PassageIndexer::PassageIndexer(PassageStore& store, ExtractionGuard& guardrail, std::int64_t maxBytes,
                               std::int64_t maxFiles, Reader read, std::chrono::milliseconds pause,
                               OutsideReader readOutside)
    : store_(store), guardrail_(guardrail), maxBytes_(maxBytes), maxFiles_(maxFiles), read_(std::move(read)),
      pause_(pause), readOutside_(std::move(readOutside)) {
    if (!read_)
        read_ = [](const std::string& path, const std::string& ext, std::int64_t size) {
            return PassageText::chunks(path, ext, size);
        };
}

std::optional<ChunkedText> PassageIndexer::readDocument(const FileIndex::StoredFile& file,
                                                        const std::function<bool()>& shouldStop) {
    const std::string ext = paths::lowercasedExtension(paths::lastComponent(file.path));
    if (readOutside_ && ReaderProcess::readsOutside(ext)) {
        if (!PassageText::mayRead(file.path, ext, file.size)) return std::nullopt;
        const std::optional<std::string> printed = guardrail_.runReading(
            file.path, [&] { return readOutside_(file.path, ext, file.size, shouldStop); });
        if (!printed) return std::nullopt;
        if (ext != "pdf") return PassageText::chunks(*printed);
        const std::optional<PdfText::Pages> pages = ReaderHelper::decodePages(*printed);
        if (!pages) return std::nullopt;
        return PassageText::chunks(*pages);
    }
    std::function<std::optional<ChunkedText>()> work = [read = read_, path = file.path, ext,
                                                        size = file.size] { return read(path, ext, size); };
    return guardrail_.runValue(file.path, readTimeout, work, shouldStop);
}

PassageIndexer::Summary PassageIndexer::catchUp(const CatchUp& input) {
    Summary summary;
    const Listing listing = input.list();
    if (!listing) {
        // Without the listing nothing can be told apart: what the passage database holds stays.
        summary.stoppedFor = listingFailedPhrase();
        return summary;
    }
    const std::vector<FileIndex::StoredFile>& files = *listing;

    if (input.mayForget) {
        std::set<std::string> listed;
        for (const FileIndex::StoredFile& file : files)
            listed.insert(file.path);
        for (const std::string& path : store_.allPaths()) {
            if (listed.count(path)) continue;
            try {
                store_.remove(path);
                ++summary.forgotten;
            } catch (const PassageError&) {
            }
        }
    }

    summary.total = std::min<std::int64_t>(maxFiles_, static_cast<std::int64_t>(files.size()));
    auto shouldStop = [&input] { return input.shouldStop && input.shouldStop(); };
    std::int64_t examined = 0;
    for (std::int64_t i = 0; i < summary.total; ++i) {
        const FileIndex::StoredFile& file = files[static_cast<std::size_t>(i)];
        if (shouldStop()) {
            summary.stoppedFor = stoppedPhrase();
            break;
        }
        if (input.energy && !std::holds_alternative<EnergyPolicy::Run>(input.energy())) {
            summary.stoppedFor = energyPhrase();
            summary.pausedForEnergy = true;
            break;
        }
        if (input.diskFull && input.diskFull()) {
            summary.stoppedFor = diskFullLine();
            summary.pausedForFullDisk = true;
            break;
        }
        if (store_.diskBytes() > maxBytes_) {
            summary.stoppedFor = diskLimitPhrase();
            break;
        }
        ++examined;
        if (!store_.needsIndexing(file.path, file.modified, file.size)) continue;

        // Reading, cutting and storing all count against the document: a crash in any of
        // them makes it a suspect, and a second one poisons it.
        ExtractionGuard::Hold hold(guardrail_, file.path);
        const std::optional<ChunkedText> chunks = readDocument(file, shouldStop);
        if (!chunks && shouldStop()) {
            // The reading was given up for the stop request: the document is read next time.
            summary.stoppedFor = stoppedPhrase();
            break;
        }
        bool stored = false;
        try {
            // Unreadable, empty, poisoned or timed out: recorded without passages so it is
            // not read again until it changes.
            if (chunks)
                store_.upsert(file.path, file.modified, file.size, chunks->chunks, chunks->truncated);
            else
                store_.upsert(file.path, file.modified, file.size, {}, false);
            stored = chunks.has_value();
        } catch (const PassageError& error) {
            // A full disk or an I/O error says nothing about the document: it is left to be
            // read again rather than recorded as having no passages. On a full disk the
            // documents after it would be read for nothing.
            if (ScanFailure::isDiskFull(error)) {
                ++summary.skipped;
                summary.stoppedFor = diskFullLine();
                summary.pausedForFullDisk = true;
                break;
            }
        }
        hold.finish();
        if (stored)
            ++summary.indexed;
        else
            ++summary.skipped;

        if (examined % progressEvery == 0 && input.progress)
            input.progress(l10n::trf("Reading documents: %lld of %lld", {examined, summary.total}));
        if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    }
    return summary;
}

} // namespace tarvello
