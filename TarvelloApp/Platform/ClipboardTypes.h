#pragma once
// Names of clipboard formats on X11: which conversion targets are content types, and the MIME
// type each stands for (as Qt names them, so that both ways of reading agree).

#include <string>
#include <string_view>
#include <vector>

namespace tarvello::ClipboardTypes {

// Targets of the X11 selection protocol itself ("TARGETS", "MULTIPLE", …), which owners list
// among their formats although they are no content types.
bool isSelectionTarget(std::string_view target);

// The MIME types of the targets an owner lists, in its order, each once: the text targets
// ("UTF8_STRING", "STRING", "TEXT") are "text/plain", selection targets and empty names are left
// out.
std::vector<std::string> mimeTypes(const std::vector<std::string>& targets);

} // namespace tarvello::ClipboardTypes
