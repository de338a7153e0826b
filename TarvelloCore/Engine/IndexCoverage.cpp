#include "Engine/IndexCoverage.h"

#include "Indexing/ExternalVolumes.h"

#include <algorithm>

namespace tarvello::IndexCoverage {

std::vector<std::string> driveFolders(const std::string& userName) {
    std::vector<std::string> folders = ExternalVolumes::mountBases(userName);
    folders.push_back("/media");
    return folders;
}

Plan make(const TarvelloSettings& settings, const ScanConfiguration::Inputs& inputs,
          const std::vector<std::string>& driveFolders) {
    // Every folder to search counts, found on disk now or not, and no drive is listed: the
    // drives count through the folders they are mounted in.
    ScanConfiguration::Inputs everyFolder = inputs;
    everyFolder.exists = nullptr;
    everyFolder.drives.clear();
    const ScanConfig all = ScanConfiguration::make(settings, everyFolder);

    std::vector<std::string> covered = all.roots;
    if (settings.indexExternalDrives) covered.insert(covered.end(), driveFolders.begin(), driveFolders.end());

    Plan plan;
    plan.removed = pathranges::unite(pathranges::complement(pathranges::trees(covered)),
                                     pathranges::trees(all.excludedPaths));
    if (!settings.indexContents)
        plan.namesOnly = pathranges::everything();
    else if (settings.indexExternalDrives)
        // A drive is indexed by name only, unless it lies in a folder chosen to be searched.
        plan.namesOnly =
            pathranges::subtract(pathranges::trees(driveFolders), pathranges::trees(all.contentRoots));
    plan.read = pathranges::complement(plan.namesOnly);
    return plan;
}

} // namespace tarvello::IndexCoverage
