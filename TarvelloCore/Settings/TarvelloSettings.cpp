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

template <typename T> std::optional<T> readValue(const Json& value) {
    try {
        return value.get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads the keys of one stored record and counts what it could not take: a value present but
// unreadable, or one element of a list.
class RecordReader {
  public:
    explicit RecordReader(const Json& object) : object_(object) {}

    // Calls `read` with the key's value when the key is present and not null; a field whose
    // reader gives nothing keeps what it holds.
    template <typename T, typename Reader> void key(const char* name, T& field, Reader read) {
        const auto it = object_.find(name);
        if (it == object_.end() || it->is_null()) return;
        if (auto value = read(*it))
            field = std::move(*value);
        else
            ++unreadable_;
    }

    // A list keeps every element it can read; the others are counted and left out.
    template <typename T> auto list() {
        return [this](const Json& value) -> std::optional<std::vector<T>> {
            if (!value.is_array()) return std::nullopt;
            std::vector<T> items;
            items.reserve(value.size());
            for (const auto& element : value) {
                if (auto item = readValue<T>(element))
                    items.push_back(std::move(*item));
                else
                    ++unreadable_;
            }
            return items;
        };
    }

    void countUnreadable(std::size_t n) { unreadable_ += n; }
    std::size_t unreadable() const { return unreadable_; }

  private:
    const Json& object_;
    std::size_t unreadable_ = 0;
};

// The elements of the stored clipboard policy's ignored applications that are no texts (the
// policy's own reader leaves them out).
std::size_t unreadableIgnoredApps(const Json& settings) {
    const auto clipboard = settings.find("clipboard");
    if (clipboard == settings.end() || !clipboard->is_object()) return 0;
    const auto bundles = clipboard->find("ignoredBundles");
    if (bundles == clipboard->end() || !bundles->is_array()) return 0;
    return static_cast<std::size_t>(
        std::count_if(bundles->begin(), bundles->end(), [](const Json& e) { return !e.is_string(); }));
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

SettingsReading readSettings(const Json& json) {
    if (!json.is_object()) throw TarvelloSettings::DecodeError("settings: not a JSON object");

    TarvelloSettings s;
    RecordReader read(json);
    const auto texts = read.list<std::string>();
    read.key("hotKey", s.hotKey, readHotKey);
    read.key("clipboardHotKey", s.clipboardHotKey, readHotKey);
    read.key("roots", s.roots, texts);
    // A folder the reader refuses is left out like any other unreadable element: counted, so the
    // file as it was is kept before the first write drops it.
    std::vector<std::string> validRoots = RootPath::keepValid(s.roots, paths::homeFolder());
    read.countUnreadable(s.roots.size() - validRoots.size());
    s.roots = std::move(validRoots);
    read.key("excludedPaths", s.excludedPaths, texts);
    read.key("hiddenResults", s.hiddenResults, texts);
    read.key("indexContents", s.indexContents, readBool);
    read.key("indexExternalDrives", s.indexExternalDrives, readBool);
    read.key("semanticSearch", s.semanticSearch, readBool);
    // A present object is read by the policy's own reader, whose missing keys take
    // ClipPolicy()'s values (history on); anything else keeps the settings' default.
    read.key("clipboard", s.clipboard, readValue<ClipPolicy>);
    read.countUnreadable(unreadableIgnoredApps(json));
    read.key("setupVersion", s.setupVersion, readInt);
    read.key("questionSearch", s.questionSearch, readBool);
    read.key("modelAllowsExpensiveNetwork", s.modelAllowsExpensiveNetwork, readBool);
    read.key("webSearches", s.webSearches, read.list<WebSearch>());
    // Records written before the version existed count as version 1.
    s.webSearchesVersion = 1;
    read.key("webSearchesVersion", s.webSearchesVersion, readInt);
    read.key("fallbackKeywords", s.fallbackKeywords, texts);
    read.key("snippets", s.snippets, read.list<Snippet>());
    read.key("aliases", s.aliases, read.list<UserAlias>());
    read.key("disabledActions", s.disabledActions, texts);
    read.key("scriptPaths", s.scriptPaths, texts);
    read.key("shortcutsInSearch", s.shortcutsInSearch, readBool);
    read.key("showMenuBarIcon", s.showMenuBarIcon, readBool);
    read.key("resultLimit", s.resultLimit, readInt);

    if (s.webSearchesVersion <= 1) {
        mergeBuiltInWebSearches(s.webSearches);
        s.webSearchesVersion = WebSearch::defaultsVersion;
    }
    return {std::move(s), read.unreadable()};
}

void from_json(const Json& json, TarvelloSettings& settings) {
    settings = readSettings(json).settings;
}

} // namespace tarvello
