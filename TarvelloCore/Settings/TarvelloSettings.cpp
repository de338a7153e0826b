#include "Settings/TarvelloSettings.h"

#include "Keys/HotKeyRules.h"
#include "Settings/RootPath.h"
#include "Support/JsonValues.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <optional>

namespace tarvello {
namespace {

using Json = nlohmann::json;

std::optional<std::int64_t> readInt(const Json& value) {
    return jsonvalues::wholeNumber(value);
}

std::optional<bool> readBool(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

// A list of values (texts, or records with their own stored form): unreadable as a whole
// when one element is.
template <typename T> std::optional<std::vector<T>> readList(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<T> items;
    items.reserve(value.size());
    try {
        for (const auto& element : value)
            items.push_back(element.get<T>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return items;
}

const auto readTexts = readList<std::string>;

template <typename T> std::optional<T> readValue(const Json& value) {
    try {
        return value.get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Calls `read` with the key's value when the key is present and not null; a field whose
// reader gives nothing keeps what it holds.
template <typename T, typename Reader>
void readKey(const Json& object, const char* key, T& field, Reader read) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    if (auto value = read(*it)) field = std::move(*value);
}

// A stored shortcut that is not a key of the keyboard is unreadable: its slot keeps the default.
std::optional<TarvelloSettings::HotKey> readHotKey(const Json& value) {
    std::optional<TarvelloSettings::HotKey> key = readValue<TarvelloSettings::HotKey>(value);
    if (key && !HotKeyRules::isKnown(*key)) return std::nullopt;
    return key;
}

void mergeBuiltInWebSearches(std::vector<WebSearch>& searches) {
    for (const auto& builtIn : WebSearch::defaults()) {
        const bool present = std::any_of(searches.begin(), searches.end(), [&](const WebSearch& search) {
            return text::equalIgnoringCase(search.keyword, builtIn.keyword);
        });
        if (!present) searches.push_back(builtIn);
    }
}

} // namespace

ClipPolicy TarvelloSettings::defaultClipboardPolicy() {
    ClipPolicy policy;
    policy.enabled = false;
    return policy;
}

void TarvelloSettings::clamp() {
    resultLimit = std::clamp(resultLimit, minResultLimit, maxResultLimit);
    clipboard.clamp();
}

TarvelloSettings TarvelloSettings::clamped() const {
    TarvelloSettings copy = *this;
    copy.clamp();
    return copy;
}

void to_json(Json& json, const TarvelloSettings::HotKey& hotKey) {
    json = Json::object();
    json["keyCode"] = hotKey.keyCode;
    json["modifiers"] = hotKey.modifiers;
}

void from_json(const Json& json, TarvelloSettings::HotKey& hotKey) {
    if (!json.is_object()) throw std::invalid_argument("hot key: not an object");
    constexpr std::int64_t high = std::numeric_limits<std::uint32_t>::max();
    std::optional<std::int64_t> keyCode, modifiers;
    if (const auto it = json.find("keyCode"); it != json.end()) keyCode = jsonvalues::wholeNumber(*it, 0, high);
    if (const auto it = json.find("modifiers"); it != json.end()) modifiers = jsonvalues::wholeNumber(*it, 0, high);
    if (!keyCode || !modifiers)
        throw std::invalid_argument("hot key: \"keyCode\" and \"modifiers\" are required");
    hotKey.keyCode = static_cast<std::uint32_t>(*keyCode);
    hotKey.modifiers = static_cast<std::uint32_t>(*modifiers);
}

void to_json(Json& json, const TarvelloSettings& s) {
    json = Json::object();
    json["hotKey"] = s.hotKey;
    json["clipboardHotKey"] = s.clipboardHotKey;
    json["roots"] = s.roots;
    json["excludedPaths"] = s.excludedPaths;
    json["hiddenResults"] = s.hiddenResults;
    json["indexContents"] = s.indexContents;
    json["indexExternalDrives"] = s.indexExternalDrives;
    json["semanticSearch"] = s.semanticSearch;
    json["clipboard"] = s.clipboard;
    json["setupVersion"] = s.setupVersion;
    json["questionSearch"] = s.questionSearch;
    json["modelAllowsExpensiveNetwork"] = s.modelAllowsExpensiveNetwork;
    json["webSearches"] = Json::array();
    for (const auto& search : s.webSearches)
        json["webSearches"].push_back(search);
    json["webSearchesVersion"] = s.webSearchesVersion;
    json["fallbackKeywords"] = s.fallbackKeywords;
    json["snippets"] = Json::array();
    for (const auto& snippet : s.snippets)
        json["snippets"].push_back(snippet);
    json["aliases"] = Json::array();
    for (const auto& alias : s.aliases)
        json["aliases"].push_back(alias);
    json["disabledActions"] = s.disabledActions;
    json["scriptPaths"] = s.scriptPaths;
    json["shortcutsInSearch"] = s.shortcutsInSearch;
    json["showMenuBarIcon"] = s.showMenuBarIcon;
    json["resultLimit"] = s.resultLimit;
}

void from_json(const Json& json, TarvelloSettings& settings) {
    if (!json.is_object()) throw TarvelloSettings::DecodeError("settings: not a JSON object");

    TarvelloSettings s;
    readKey(json, "hotKey", s.hotKey, readHotKey);
    readKey(json, "clipboardHotKey", s.clipboardHotKey, readHotKey);
    readKey(json, "roots", s.roots, readTexts);
    s.roots = RootPath::keepValid(s.roots, paths::homeFolder());
    readKey(json, "excludedPaths", s.excludedPaths, readTexts);
    readKey(json, "hiddenResults", s.hiddenResults, readTexts);
    readKey(json, "indexContents", s.indexContents, readBool);
    readKey(json, "indexExternalDrives", s.indexExternalDrives, readBool);
    readKey(json, "semanticSearch", s.semanticSearch, readBool);
    // A present object is read by the policy's own reader, whose missing keys take
    // ClipPolicy()'s values (history on); anything else keeps the settings' default.
    readKey(json, "clipboard", s.clipboard, readValue<ClipPolicy>);
    readKey(json, "setupVersion", s.setupVersion, readInt);
    readKey(json, "questionSearch", s.questionSearch, readBool);
    readKey(json, "modelAllowsExpensiveNetwork", s.modelAllowsExpensiveNetwork, readBool);
    readKey(json, "webSearches", s.webSearches, readList<WebSearch>);
    // Records written before the version existed count as version 1.
    s.webSearchesVersion = 1;
    readKey(json, "webSearchesVersion", s.webSearchesVersion, readInt);
    readKey(json, "fallbackKeywords", s.fallbackKeywords, readTexts);
    readKey(json, "snippets", s.snippets, readList<Snippet>);
    readKey(json, "aliases", s.aliases, readList<UserAlias>);
    readKey(json, "disabledActions", s.disabledActions, readTexts);
    readKey(json, "scriptPaths", s.scriptPaths, readTexts);
    readKey(json, "shortcutsInSearch", s.shortcutsInSearch, readBool);
    readKey(json, "showMenuBarIcon", s.showMenuBarIcon, readBool);
    readKey(json, "resultLimit", s.resultLimit, readInt);

    if (s.webSearchesVersion <= 1) {
        mergeBuiltInWebSearches(s.webSearches);
        s.webSearchesVersion = WebSearch::defaultsVersion;
    }
    settings = std::move(s);
}

} // namespace tarvello
