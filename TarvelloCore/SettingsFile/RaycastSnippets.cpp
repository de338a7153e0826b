#include "SettingsFile/RaycastSnippets.h"

#include "SettingsFile/SnippetMerger.h"

#include "Localization/Localization.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "Support/JsonBounds.h"
#include "Support/ReadFailureText.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <functional>

namespace tarvello::RaycastSnippets {

namespace {

std::string errorText(ReadError::Kind kind) {
    switch (kind) {
    case ReadError::Kind::notSnippetList:
        // Translators: Error when importing a Raycast snippets .json file that is not a JSON array.
        return l10n::tr("This is not a Raycast snippets file: it is not a JSON list of snippets.");
    case ReadError::Kind::noSnippets:
        // Translators: Error when importing a Raycast snippets .json file whose list is empty.
        return l10n::tr("This file holds no Raycast snippets.");
    case ReadError::Kind::tooManyValues:
        // Translators: Error when importing a Raycast snippets .json file that holds more than a million
        // JSON values (numbers, texts, lists…), far more than any real snippets file.
        return l10n::tr(
            "This Raycast snippets file holds too many values: Tarvello reads at most 1,000,000.");
    case ReadError::Kind::tooLarge:
        // Translators: Error when importing a Raycast snippets .json file larger than Tarvello reads.
        return l10n::tr("The file is larger than 20 MB, too large to be a Raycast snippets file.");
    case ReadError::Kind::cannotRead:
        break;
    }
    return {};
}

} // namespace

ReadError::ReadError(Kind k) : std::runtime_error(errorText(k)), kind(k) {}
ReadError::ReadError(fileio::ReadFailure f)
    : std::runtime_error(readFailureText(f)), kind(Kind::cannotRead), failure(f) {}

std::optional<SettingsFile::FileSnippet> snippet(const nlohmann::json& element) {
    if (!element.is_object()) return std::nullopt;
    const auto text = element.find("text");
    if (text == element.end() || !text->is_string()) return std::nullopt;
    auto string = [&](const char* key) {
        const auto it = element.find(key);
        return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    return SettingsFile::FileSnippet{std::nullopt, string("keyword"), string("name"), text->get<std::string>()};
}

namespace {

// Hands `take` the snippet of each element of the list, in order, as the parser meets it: no
// document of the whole list is built. Throws ReadError.
void eachSnippet(std::string_view bytes,
                 const std::function<void(SettingsFile::Lossy<SettingsFile::FileSnippet>)>& take) {
    // A list nested deeper than the settings store takes is not a snippets list, and one
    // holding more values than any settings file is none either; both are refused before a
    // document is built, as building it would cost seconds and gigabytes.
    if (const auto problem = jsonbounds::check(bytes, {DefaultsStore::maxNesting, jsonbounds::maxElements}))
        throw ReadError(problem->kind == jsonbounds::Problem::Kind::tooManyElements
                            ? ReadError::Kind::tooManyValues
                            : ReadError::Kind::notSnippetList);
    using Json = nlohmann::json;
    bool list = false; // the document is an array
    std::size_t elements = 0;
    const Json::parser_callback_t read = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        if (depth == 0 && event == Event::array_start) list = true;
        if (depth == 1 && list &&
            (event == Event::object_end || event == Event::array_end || event == Event::value)) {
            take(snippet(parsed));
            ++elements;
            return false; // read: let go
        }
        return true;
    };
    const Json json = Json::parse(bytes, read, false);
    if (json.is_discarded() || !json.is_array()) throw ReadError(ReadError::Kind::notSnippetList);
    if (elements == 0) throw ReadError(ReadError::Kind::noSnippets);
}

// The file's bytes, refused when larger than a snippets file.
std::string fileBytes(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > maxFileBytes)
        throw ReadError(ReadError::Kind::tooLarge);
    // Reading stops past the limit whatever size was reported, and never waits on a pipe.
    auto read = fileio::readRegularFile(path, maxFileBytes + 1);
    if (const auto* failure = std::get_if<fileio::ReadFailure>(&read)) throw ReadError(*failure);
    std::string& bytes = std::get<std::string>(read);
    if (static_cast<std::int64_t>(bytes.size()) > maxFileBytes) throw ReadError(ReadError::Kind::tooLarge);
    return std::move(bytes);
}

} // namespace

std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> snippets(std::string_view bytes) {
    std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> out;
    eachSnippet(bytes,
                [&](SettingsFile::Lossy<SettingsFile::FileSnippet> s) { out.push_back(std::move(s)); });
    return out;
}

std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> fileSnippets(const std::string& path) {
    return snippets(fileBytes(path));
}

SettingsFile::Result read(std::string_view bytes, const TarvelloSettings& settings, RandomSource& random) {
    // Each snippet is merged as it is read, without a list of them all first.
    SettingsFile::SnippetMerger merger(settings.snippets);
    eachSnippet(bytes, [&](SettingsFile::Lossy<SettingsFile::FileSnippet> s) { merger.add(std::move(s)); });
    return SettingsFile::addSnippets(std::move(merger), settings, random);
}

SettingsFile::Result readFile(const std::string& path, const TarvelloSettings& settings,
                              RandomSource& random) {
    return read(fileBytes(path), settings, random);
}

} // namespace tarvello::RaycastSnippets
