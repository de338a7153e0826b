/*
 * Looks up a display name only for app records and returns at most one name.
 */
#include "Index/AlternateNames.h"

#include "Platform/AppDisplayNames.h"
#include "Support/Paths.h"

namespace tarvello::alternateNames {

std::vector<std::string> forRecord(const FileRecord& record, const AppDisplayNames& displayNames) {
    if (record.kind != FileKind::app) return {};
    std::optional<std::string> shown = displayNames.displayName(record.path);
    if (!shown || shown->empty()) return {};
    // An app "Editor.app" shown as "Editor" would otherwise be indexed twice under one name.
    if (*shown == paths::deletingExtension(record.name)) return {};
    return {*shown};
}

} // namespace tarvello::alternateNames
