#include "SettingsFile/RaycastSnippets.h"

#include "Localization/Localization.h"
#include "Support/DefaultsStore.h"
#include "Support/FileIO.h"
#include "Support/JsonBounds.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>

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
    }
    return {};
}

} // namespace

ReadError::ReadError(Kind k) : std::runtime_error(errorText(k)), kind(k) {}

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

std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> snippets(std::string_view bytes) {
    // A list nested deeper than the settings store takes is not a snippets list, and one
    // holding more values than any settings file is none either; both are refused before a
    // document is built, as building it would cost seconds and gigabytes.
    if (const auto problem = jsonbounds::check(bytes, {DefaultsStore::maxNesting, jsonbounds::maxElements}))
        throw ReadError(problem->kind == jsonbounds::Problem::Kind::tooManyElements
                            ? ReadError::Kind::tooManyValues
                            : ReadError::Kind::notSnippetList);
    const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_array()) throw ReadError(ReadError::Kind::notSnippetList);
    if (json.empty()) throw ReadError(ReadError::Kind::noSnippets);
    std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> out;
    out.reserve(json.size());
    for (const nlohmann::json& element : json)
        out.push_back(snippet(element));
    return out;
}

std::vector<SettingsFile::Lossy<SettingsFile::FileSnippet>> fileSnippets(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > maxFileBytes)
        throw ReadError(ReadError::Kind::notSnippetList);
    // Reading stops past the limit whatever size was reported, and never waits on a pipe.
    const std::optional<std::string> bytes = fileio::readRegularFileStart(path, maxFileBytes + 1);
    if (!bytes) throw std::system_error(errno ? errno : EINVAL, std::generic_category(), path);
    if (static_cast<std::int64_t>(bytes->size()) > maxFileBytes) throw ReadError(ReadError::Kind::notSnippetList);
    return snippets(*bytes);
}

SettingsFile::Result read(std::string_view bytes, const TarvelloSettings& settings, RandomSource& random) {
    return SettingsFile::addSnippets(snippets(bytes), settings, random);
}

SettingsFile::Result readFile(const std::string& path, const TarvelloSettings& settings,
                              RandomSource& random) {
    return SettingsFile::addSnippets(fileSnippets(path), settings, random);
}

} // namespace tarvello::RaycastSnippets
