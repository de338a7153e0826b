#pragma once
// Names of clipboard formats on X11: which conversion targets are content types, the MIME
// type each stands for (as Qt names them, so that both ways of reading agree), and the targets
// the clipboard history asks for or looks for in an owner's list.

#include <array>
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

// The targets the clipboard's text is asked for in, in this order: UTF-8 by either name, then
// Latin-1, then TEXT, whose answer names its own encoding.
inline constexpr std::array<std::string_view, 4> textTargets{"UTF8_STRING", "text/plain;charset=utf-8",
                                                             "STRING", "TEXT"};

// The targets of an owner's list that the clipboard history acts on, text targets first, then
// the types that mark a copy as private (ClipPolicy::ignoredTypes). Other names are never
// looked up: an owner may list any number of them.
std::vector<std::string> targetsOfInterest();

} // namespace tarvello::ClipboardTypes
