/*
 * Decides from a bundle identifier which data folder the program uses, then has datafolder locate
 * it.
 */
#include "Index/AppFolders.h"

#include "Support/Text.h"

namespace tarvello::appFolders {

namespace {

bool isOrExtends(std::string_view id, std::string_view base) {
    if (id == base) return true;
    // The dot keeps "llc.tidemarrow.tarvello-pondell" from counting as an extension of
    // "llc.tidemarrow.tarvello", so isTarvello tests both bases.
    return id.size() > base.size() && id.substr(0, base.size()) == base && id[base.size()] == '.';
}

} // namespace

bool isTarvello(std::string_view bundleID) {
    const std::string lowered = text::lower(bundleID);
    return isOrExtends(lowered, directBundleID) || isOrExtends(lowered, pondellBundleID);
}

std::string folderName(const std::optional<std::string>& bundleID) {
    // Family membership ignores case but these comparisons do not: "LLC.tidemarrow.tarvello" gets
    // a folder of its own.
    if (bundleID && isTarvello(*bundleID) && *bundleID != directBundleID && *bundleID != pondellBundleID) {
        return *bundleID;
    }
    return std::string(datafolder::kDefaultName);
}

std::optional<std::string> applicationSupport(const std::optional<std::string>& bundleID,
                                              const datafolder::Environment& environment) {
    return datafolder::primary(environment, folderName(bundleID));
}

} // namespace tarvello::appFolders
