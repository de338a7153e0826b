// Reading a settings file into its records: a value of the wrong type fails the whole
// document, while one unreadable element of the snippets, aliases or web searches is only
// set aside.

#include "SettingsFile/SettingsFileJson.h"

#include "Support/DefaultsStore.h"
#include "Support/JsonBounds.h"
#include "Support/JsonValues.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tarvello::SettingsFile {

namespace {

using Json = nlohmann::json;

// The key whose value has the wrong type, inner keys after their section ("folders.indexed").
struct WrongType {
    std::string key;
};

// Runs `read` on a section's object; a wrong value inside is named after the section.
template <class Read> auto inSection(const char* section, Read read) {
    try {
        return read();
    } catch (WrongType& wrong) {
        wrong.key = std::string(section) + "." + wrong.key;
        throw;
    }
}

// The value under `key`, or nothing when it is missing or null.
const Json* field(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> text(const Json& object, const char* key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw WrongType{key};
    return value->get<std::string>();
}

std::optional<bool> boolean(const Json& object, const char* key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) throw WrongType{key};
    return value->get<bool>();
}

std::optional<std::int64_t> integer(const Json& object, const char* key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    const std::optional<std::int64_t> number = jsonvalues::wholeNumber(*value);
    if (!number) throw WrongType{key};
    return number;
}

std::optional<std::vector<std::string>> texts(const Json& object, const char* key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) throw WrongType{key};
    std::vector<std::string> out;
    for (const Json& element : *value) {
        if (!element.is_string()) throw WrongType{key};
        out.push_back(element.get<std::string>());
    }
    return out;
}

std::optional<TarvelloSettings::HotKey> hotKey(const Json& object, const char* key) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    try {
        return value->get<TarvelloSettings::HotKey>();
    } catch (const std::exception&) {
        throw WrongType{key};
    }
}

std::optional<Uuid> identifier(const Json& element) {
    const auto it = element.find("id");
    if (it == element.end() || !it->is_string()) return std::nullopt;
    return Uuid::parse(it->get<std::string>());
}

Lossy<FileAlias> alias(const Json& element) {
    if (!element.is_object()) return std::nullopt;
    const auto keyword = element.find("keyword"), target = element.find("target");
    if (keyword == element.end() || !keyword->is_string() || target == element.end() || !target->is_string())
        return std::nullopt;
    return FileAlias{identifier(element), keyword->get<std::string>(), target->get<std::string>()};
}

Lossy<WebSearch> webSearch(const Json& element) {
    try {
        return element.get<WebSearch>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <class Element, class Read>
std::optional<std::vector<Lossy<Element>>> lossyList(const Json& object, const char* key, Read read) {
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) throw WrongType{key};
    std::vector<Lossy<Element>> out;
    for (const Json& element : *value)
        out.push_back(read(element));
    return out;
}

std::optional<Preferences> preferences(const Json& object) {
    const Json* value = field(object, "preferences");
    if (!value) return std::nullopt;
    if (!value->is_object()) throw WrongType{"preferences"};
    return inSection("preferences", [&] {
        Preferences p;
        p.hotKey = hotKey(*value, "hotKey");
        p.clipboardHotKey = hotKey(*value, "clipboardHotKey");
        p.indexContents = boolean(*value, "indexContents");
        p.indexExternalDrives = boolean(*value, "indexExternalDrives");
        p.semanticSearch = boolean(*value, "semanticSearch");
        p.questionSearch = boolean(*value, "questionSearch");
        p.modelAllowsExpensiveNetwork = boolean(*value, "modelAllowsExpensiveNetwork");
        p.showMenuBarIcon = boolean(*value, "showMenuBarIcon");
        p.resultLimit = integer(*value, "resultLimit");
        return p;
    });
}

std::optional<Folders> folders(const Json& object) {
    const Json* value = field(object, "folders");
    if (!value) return std::nullopt;
    if (!value->is_object()) throw WrongType{"folders"};
    return inSection("folders", [&] {
        return Folders{texts(*value, "indexed"), texts(*value, "excluded"), texts(*value, "hiddenResults")};
    });
}

std::optional<ClipPolicy> clipboard(const Json& object) {
    const Json* value = field(object, "clipboard");
    if (!value) return std::nullopt;
    if (!value->is_object()) throw WrongType{"clipboard"};
    return inSection("clipboard", [&] {
        // A value of the wrong type is named, as in the other sections; the policy's own reader
        // then fills what is missing.
        for (const char* key : {"enabled", "skipSensitive", "memoryOnly"})
            boolean(*value, key);
        for (const char* key : {"maxItems", "maxAgeDays", "maxBytesPerItem"})
            integer(*value, key);
        texts(*value, "ignoredBundles");
        return value->get<ClipPolicy>();
    });
}

} // namespace

// An element that is not an object with the required texts is unreadable.
Lossy<FileSnippet> fileSnippet(const Json& element) {
    if (!element.is_object()) return std::nullopt;
    const auto keyword = element.find("keyword"), text = element.find("text"), name = element.find("name");
    if (keyword == element.end() || !keyword->is_string() || text == element.end() || !text->is_string())
        return std::nullopt;
    return FileSnippet{identifier(element), keyword->get<std::string>(),
                       name != element.end() && name->is_string() ? name->get<std::string>() : std::string(),
                       text->get<std::string>()};
}

Json parseObject(std::string_view bytes, const std::vector<ListReader>& readers) {
    // A file nested deeper than the settings store takes, or holding more values than any
    // settings file, is refused before a document is built: building it would cost seconds
    // and far more memory than the file's size. A key given twice is refused too, rather
    // than one of its values silently taken.
    if (const auto problem =
            jsonbounds::check(bytes, {DefaultsStore::maxNesting, jsonbounds::maxElements, true})) {
        switch (problem->kind) {
        case jsonbounds::Problem::Kind::tooManyElements:
            throw ReadError(ReadError::TooManyValues{});
        case jsonbounds::Problem::Kind::duplicateKey:
            throw ReadError(ReadError::DuplicateKey{problem->key});
        default:
            throw ReadError(ReadError::Malformed{});
        }
    }
    std::string key;                  // the document's key being read
    const ListReader* list = nullptr; // the list whose elements are being read
    const Json::parser_callback_t read = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth == 1) {
            if (event == Event::key) {
                key = parsed.get<std::string>();
                list = nullptr;
            } else if (event == Event::array_start) {
                const auto found = std::find_if(readers.begin(), readers.end(),
                                                [&](const ListReader& r) { return r.key == key; });
                list = found == readers.end() ? nullptr : &*found;
            } else if (event == Event::array_end) {
                list = nullptr;
            }
            return true;
        }
        if (depth == 2 && list &&
            (event == Event::object_end || event == Event::array_end || event == Event::value))
            return !list->take(parsed);
        return true;
    };
    Json json;
    try {
        json = readers.empty() ? Json::parse(bytes) : Json::parse(bytes, read);
    } catch (const std::exception&) {
        throw ReadError(ReadError::Malformed{});
    }
    if (!json.is_object()) throw ReadError(ReadError::Malformed{});
    return json;
}

FileBody decode(std::string_view bytes) { return decode(parseObject(bytes)); }

FileBody decode(const Json& json) {
    try {
        FileBody body;
        body.format = text(json, "format");
        body.version = integer(json, "version");
        body.exportedAt = text(json, "exportedAt");
        body.appVersion = text(json, "appVersion");
        body.preferences = preferences(json);
        body.clipboard = clipboard(json);
        body.folders = folders(json);
        body.snippets = lossyList<FileSnippet>(json, "snippets", fileSnippet);
        body.aliases = lossyList<FileAlias>(json, "aliases", alias);
        body.webSearches = lossyList<WebSearch>(json, "webSearches", webSearch);
        body.fallbackKeywords = texts(json, "fallbackKeywords");
        return body;
    } catch (const WrongType& wrong) {
        throw ReadError(ReadError::Malformed{wrong.key});
    }
}

} // namespace tarvello::SettingsFile
