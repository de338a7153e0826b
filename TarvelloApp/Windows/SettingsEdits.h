#pragma once
// The list edits of the settings window on the settings record: snippets and aliases added
// and deleted by id. Each changes the record in place; the caller stores it (one save per
// edit). Pure, apart from the path look-ups the alias rules make through `paths`.

#include "Actions/AliasEngine.h"
#include "Settings/TarvelloSettings.h"
#include "Support/Uuid.h"

#include <optional>
#include <string>

namespace tarvello {
class PathTest;
}

namespace tarvello::SettingsEdits {

// Appends a snippet unless the keyword or the text is empty (then answers false and changes
// nothing). Nothing is trimmed, keywords may repeat; an empty name becomes the keyword.
bool addSnippet(TarvelloSettings& settings, const std::string& keyword, const std::string& name,
                const std::string& text, const Uuid& id);
// Removes every snippet with this id.
void removeSnippet(TarvelloSettings& settings, const Uuid& id);

// Checks the alias with the alias rules (keyword as typed, target trimmed); without a problem
// appends it with both texts trimmed.
std::optional<AliasEngine::Problem> addAlias(TarvelloSettings& settings, const std::string& keyword,
                                             const std::string& target, const PathTest& paths,
                                             const Uuid& id);
// Removes every alias with this id.
void removeAlias(TarvelloSettings& settings, const Uuid& id);

} // namespace tarvello::SettingsEdits
