#pragma once
// Bringing single paths up to date: a changed file written again, a deleted one (or a
// folder, a page at a time) taken out, each as the disk has it now.

#include "Indexing/Scanner.h"
#include "Indexing/ScannerSystem.h"

#include <string>

namespace tarvello::Scanner::detail {

// Ends a list of updates that was told to stop.
struct Cancelled {};

// update(path:) on the system's file facts.
void updateOne(const std::string& path, const ScanConfig& config, FileIndex& index,
               const ContentExtractor& extractor, const OnIndexed& onIndexed, System& system,
               const ShouldCancel& shouldCancel = {});

} // namespace tarvello::Scanner::detail
