/*
 * Builds the text of a settings file from the settings in memory, as JSON indented by two spaces
 * and ending in a newline. The keys must match those decode looks up: it skips unknown ones, so a
 * key renamed only here would read back as missing, without an error. The caller passes in the
 * time.
 */
#include "SettingsFile/SettingsFile.h"

#include "Support/Calendar.h"

#include <nlohmann/json.hpp>

namespace tarvello::SettingsFile {

std::string exportSettings(const TarvelloSettings& s, const std::optional<std::string>& appVersion, Date now) {
    using Json = nlohmann::json; // objects keep their keys sorted
    Json preferences = {
        {"hotKey", s.hotKey},
        {"clipboardHotKey", s.clipboardHotKey},
        {"indexContents", s.indexContents},
        {"indexExternalDrives", s.indexExternalDrives},
        {"semanticSearch", s.semanticSearch},
        {"questionSearch", s.questionSearch},
        {"modelAllowsExpensiveNetwork", s.modelAllowsExpensiveNetwork},
        {"showMenuBarIcon", s.showMenuBarIcon},
        {"resultLimit", s.resultLimit},
    };
    // Starting from an explicit array writes an empty list as [], not null, which decode would
    // take for a missing key.
    Json snippets = Json::array();
    for (const Snippet& snippet : s.snippets)
        snippets.push_back({{"id", snippet.id.text()}, {"keyword", snippet.keyword}, {"name", snippet.name},
                            {"text", snippet.text}});
    Json aliases = Json::array();
    for (const UserAlias& alias : s.aliases)
        aliases.push_back({{"id", alias.id.text()}, {"keyword", alias.keyword}, {"target", alias.target}});

    // Some keys differ from the member names: roots goes out as folders.indexed, excludedPaths as
    // folders.excluded.
    Json body = {
        {"format", std::string(format)},
        {"version", version},
        {"exportedAt", iso8601::format(now)},
        {"preferences", std::move(preferences)},
        {"clipboard", s.clipboard},
        {"folders", {{"indexed", s.roots}, {"excluded", s.excludedPaths}, {"hiddenResults", s.hiddenResults}}},
        {"snippets", std::move(snippets)},
        {"aliases", std::move(aliases)},
        {"webSearches", s.webSearches},
        {"fallbackKeywords", s.fallbackKeywords},
    };
    // Without a version the key is left out altogether; added last, it still sorts before
    // "clipboard".
    if (appVersion) body["appVersion"] = *appVersion;
    // nlohmann's writer never escapes "/"; invalid UTF-8 in a stored text is replaced
    // rather than failing the export.
    return body.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace tarvello::SettingsFile
