/*
 * Builds the command that runs one Shortcut, addressed by identifier, not name.
 */
#include "Actions/ShortcutItem.h"

namespace tarvello {

Invocation ShortcutItem::invocation(const std::string& outputPath) const {
    return {"/usr/bin/shortcuts", {"run", identifier, "--output-path", outputPath}};
}

} // namespace tarvello
