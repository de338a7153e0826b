#include "Windows/SettingsEdits.h"

#include <algorithm>

namespace tarvello::SettingsEdits {

bool addSnippet(TarvelloSettings& settings, const std::string& keyword, const std::string& name,
                const std::string& text, const Uuid& id) {
    if (keyword.empty() || text.empty()) return false;
    settings.snippets.push_back(Snippet{id, keyword, name.empty() ? keyword : name, text});
    return true;
}

void removeSnippet(TarvelloSettings& settings, const Uuid& id) {
    std::erase_if(settings.snippets, [&](const Snippet& snippet) { return snippet.id == id; });
}

std::optional<AliasEngine::Problem> addAlias(TarvelloSettings& settings, const std::string& keyword,
                                             const std::string& target, const PathTest& paths,
                                             const Uuid& id) {
    const std::string trimmedTarget = AliasEngine::normalized(target);
    if (auto problem = AliasEngine::problem(keyword, trimmedTarget, settings.aliases, paths)) return problem;
    settings.aliases.push_back(UserAlias{id, AliasEngine::normalized(keyword), trimmedTarget});
    return std::nullopt;
}

void removeAlias(TarvelloSettings& settings, const Uuid& id) {
    std::erase_if(settings.aliases, [&](const UserAlias& alias) { return alias.id == id; });
}

} // namespace tarvello::SettingsEdits
