#include "Settings/TarvelloSettings.h"

#include "Keys/HotKeyRules.h"
#include "Settings/RootPath.h"
#include "Support/JsonValues.h"
#include "Support/Paths.h"
#include "Support/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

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
// policy's own reader leaves them out), or one when they are no list (it keeps the built-in ones).
std::size_t unreadableIgnoredApps(const Json& settings) {
    const auto clipboard = settings.find("clipboard");
    if (clipboard == settings.end() || !clipboard->is_object()) return 0;
    const auto bundles = clipboard->find("ignoredBundles");
    if (bundles == clipboard->end() || bundles->is_null()) return 0;
    if (!bundles->is_array()) return 1;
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

namespace {

// Calls visit(name, value) for every field of the record, in declaration order; the clipboard
// policy and the result limit are the ones given.
template <typename Visit>
void eachField(const TarvelloSettings& s, const ClipPolicy& clipboard, const std::int64_t& resultLimit,
               Visit&& visit) {
    visit("hotKey", s.hotKey);
    visit("clipboardHotKey", s.clipboardHotKey);
    visit("roots", s.roots);
    visit("excludedPaths", s.excludedPaths);
    visit("hiddenResults", s.hiddenResults);
    visit("indexContents", s.indexContents);
    visit("indexExternalDrives", s.indexExternalDrives);
    visit("semanticSearch", s.semanticSearch);
    visit("clipboard", clipboard);
    visit("setupVersion", s.setupVersion);
    visit("questionSearch", s.questionSearch);
    visit("modelAllowsExpensiveNetwork", s.modelAllowsExpensiveNetwork);
    visit("webSearches", s.webSearches);
    visit("webSearchesVersion", s.webSearchesVersion);
    visit("fallbackKeywords", s.fallbackKeywords);
    visit("snippets", s.snippets);
    visit("aliases", s.aliases);
    visit("disabledActions", s.disabledActions);
    visit("scriptPaths", s.scriptPaths);
    visit("shortcutsInSearch", s.shortcutsInSearch);
    visit("showMenuBarIcon", s.showMenuBarIcon);
    visit("resultLimit", resultLimit);
}

template <typename T> struct IsList : std::false_type {};
template <typename T> struct IsList<std::vector<T>> : std::true_type {};
template <typename T> struct IsList<SharedList<T>> : std::true_type {};

// Appends a list as appendIndented would append the array of its elements, one element's
// document at a time; the values written.
template <typename List> std::size_t appendList(std::string& out, const List& list, unsigned indent) {
    if (list.empty()) {
        out += "[]";
        return 1;
    }
    std::size_t elements = 1;
    out += "[\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ",\n";
        out.append(indent + 2, ' ');
        const Json element = list[i];
        jsonvalues::appendIndented(out, element, indent + 2);
        elements += jsonvalues::elementsOf(element);
    }
    out += '\n';
    out.append(indent, ' ');
    out += ']';
    return elements;
}

} // namespace

void to_json(Json& json, const TarvelloSettings& s) {
    json = Json::object();
    eachField(s, s.clipboard, s.resultLimit, [&](const char* name, const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (IsList<T>::value) {
            Json& list = json[name] = Json::array();
            for (const auto& element : value)
                list.push_back(element);
        } else {
            json[name] = value;
        }
    });
}

std::size_t appendStoredSettings(std::string& out, const TarvelloSettings& settings, unsigned indent) {
    ClipPolicy clipboard = settings.clipboard;
    clipboard.clamp();
    const std::int64_t resultLimit =
        std::clamp(settings.resultLimit, TarvelloSettings::minResultLimit, TarvelloSettings::maxResultLimit);
    // Each field's text, in the order a document's keys are written (sorted by name).
    std::vector<std::pair<std::string_view, std::function<std::size_t()>>> fields;
    eachField(settings, clipboard, resultLimit, [&](const char* name, const auto& value) {
        fields.emplace_back(name, [&out, &value, indent]() -> std::size_t {
            using T = std::decay_t<decltype(value)>;
            if constexpr (IsList<T>::value) {
                return appendList(out, value, indent + 2);
            } else {
                const Json json = value;
                jsonvalues::appendIndented(out, json, indent + 2);
                return jsonvalues::elementsOf(json);
            }
        });
    });
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t elements = 1;
    out += "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ",\n";
        out.append(indent + 2, ' ');
        out += '"';
        out += fields[i].first;
        out += "\": ";
        elements += fields[i].second();
    }
    out += '\n';
    out.append(indent, ' ');
    out += '}';
    return elements;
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
    std::vector<std::string> validRoots = RootPath::keepValid(s.roots.toVector(), paths::homeFolder());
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
        std::vector<WebSearch> searches = s.webSearches.toVector();
        mergeBuiltInWebSearches(searches);
        s.webSearches = std::move(searches);
        s.webSearchesVersion = WebSearch::defaultsVersion;
    }
    return {std::move(s), read.unreadable()};
}

namespace {

// The elements of one long list, read as the parser meets them (into the list's own chunks:
// no vector of them all is made and then cut up).
template <typename T> struct ListAside {
    const char* key;
    SharedList<T> items;
    std::size_t unreadable = 0;

    void start() {
        items.clear(); // a key given twice: the last one holds, as in a document
        unreadable = 0;
    }
    void take(const Json& element) {
        if (auto item = readValue<T>(element))
            items.push_back(std::move(*item));
        else
            ++unreadable;
    }
    // Puts the list in place when the record's key holds an array (read as empty).
    void place(const Json& record, SharedList<T>& field, SettingsReading& reading) {
        const auto it = record.find(key);
        if (it == record.end() || !it->is_array()) return;
        field = std::move(items);
        reading.unreadable += unreadable;
    }
};

} // namespace

SettingsReading readSettingsText(std::string_view text) {
    ListAside<Snippet> snippets{"snippets", {}};
    ListAside<UserAlias> aliases{"aliases", {}};
    std::string key;                       // the record's key being read
    std::function<void(const Json&)> take; // the list whose elements are being read
    const Json::parser_callback_t read = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth == 1) {
            if (event == Event::key) {
                key = parsed.get<std::string>();
            } else if (event == Event::array_start) {
                take = nullptr;
                if (key == snippets.key) {
                    snippets.start();
                    take = [&](const Json& e) { snippets.take(e); };
                } else if (key == aliases.key) {
                    aliases.start();
                    take = [&](const Json& e) { aliases.take(e); };
                }
            } else if (event == Event::array_end) {
                take = nullptr;
            }
            return true;
        }
        if (depth == 2 && take &&
            (event == Event::object_end || event == Event::array_end || event == Event::value)) {
            take(parsed);
            return false; // read: let go
        }
        return true;
    };
    Json json;
    try {
        json = Json::parse(text, read);
    } catch (const Json::exception&) {
        throw TarvelloSettings::DecodeError("settings: not JSON");
    }
    SettingsReading reading = readSettings(json);
    snippets.place(json, reading.settings.snippets, reading);
    aliases.place(json, reading.settings.aliases, reading);
    return reading;
}

void from_json(const Json& json, TarvelloSettings& settings) {
    settings = readSettings(json).settings;
}

} // namespace tarvello
