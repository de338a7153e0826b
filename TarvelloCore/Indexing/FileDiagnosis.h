#pragma once
// Why a chosen file is or is not found: repeats, for one path, the decisions a
// scan would take (roots, application-only roots, hidden items, skipped names,
// build output, links, left-out folders, hidden results, files not on disk,
// secret-looking names, content switched off, unreadable types, size limits) and
// asks the index whether the file is there. It reads the file system and asks the
// index one question; it changes nothing and never fails.
//
// The caller holds the engine's reader lock while it runs, so that the reader
// connection is not used by a search at the same time.

#include "Indexing/ScanConfig.h"
#include "Support/SharedList.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvello {

class FileIndex;

namespace FileDiagnosis {

struct Finding {
    bool indexed = false;             // the index holds the file's standardised path
    std::vector<std::string> reasons; // one localised sentence per finding, in check order

    // The reasons joined by line feeds; without reasons a sentence that says the
    // file should be found (indexed) or that nothing blocks it.
    std::string summary() const;

    friend bool operator==(const Finding&, const Finding&) = default;
};

// The questions about the system beyond the file itself.
struct Probes {
    using PathCheck = std::function<bool(const std::string& path)>;
    PathCheck volumeConnected; // the drive holding the path is connected
    PathCheck onDisk;          // the file's data is present locally
    // Reading the file's text once hung or crashed, so the extraction guard keeps it
    // unread (empty: nothing is).
    PathCheck poisoned;

    // The running system's: StaleResults::volumeIsConnected and ScanRules::isOnDisk;
    // nothing poisoned.
    static Probes system();
};

// `config` is the engine's scan configuration of the current settings,
// `indexContents` the settings' switch, `hidden` the hidden results, `index` the
// reader connection (none: the file counts as not indexed).
Finding why(const std::string& path, const ScanConfig& config, bool indexContents,
            const SharedList<std::string>& hidden, FileIndex* index, const Probes& probes = Probes::system());

} // namespace FileDiagnosis
} // namespace tarvello
