/*
 * Turns the target names a clipboard owner lists into MIME types, and builds the list of targets
 * worth looking for. Each listed name is filtered first, then translated, then checked against the
 * types already collected.
 */
#include "Platform/ClipboardTypes.h"

#include "Clipboard/ClipPolicy.h"

#include <algorithm>
#include <array>

namespace tarvello::ClipboardTypes {

bool isSelectionTarget(std::string_view target) {
    static constexpr std::array<std::string_view, 7> targets{
        "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"};
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

namespace {

std::string mimeTypeOf(const std::string& target) {
    if (target == "UTF8_STRING" || target == "STRING" || target == "TEXT") return "text/plain";
    if (target == "PIXMAP") return "image/ppm";
    if (target == "text/x-moz-url") return "text/uri-list";
    return target;
}

} // namespace

// Duplicates are judged after translation, so the first spelling fixes the position: "TARGETS",
// "UTF8_STRING", "STRING", "PIXMAP" gives "text/plain", "image/ppm".
std::vector<std::string> mimeTypes(const std::vector<std::string>& targets) {
    std::vector<std::string> types;
    for (const std::string& target : targets) {
        if (target.empty() || isSelectionTarget(target)) continue;
        std::string type = mimeTypeOf(target);
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(std::move(type));
    }
    return types;
}

std::vector<std::string> targetsOfInterest() {
    std::vector<std::string> targets(textTargets.begin(), textTargets.end());
    // Both iterators must come from one container, so ignoredTypes() has to return the same object
    // on each call.
    targets.insert(targets.end(), ClipPolicy::ignoredTypes().begin(), ClipPolicy::ignoredTypes().end());
    return targets;
}

} // namespace tarvello::ClipboardTypes
