#include "SettingsFile/AlfredSnippets.h"

#include "Indexing/ZipArchive.h"
#include "Localization/Localization.h"
#include "Support/DefaultsStore.h"
#include "Support/JsonBounds.h"
#include "Support/ReadFailureText.h"
#include "Support/TerminalText.h"
#include "Support/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace tarvello::AlfredSnippets {

namespace {

std::string errorText(ReadError::Kind kind) {
    switch (kind) {
    case ReadError::Kind::notArchive:
        // Translators: Error when importing an Alfred .alfredsnippets file that is not a zip archive.
        return l10n::tr("This is not an Alfred snippets file: it could not be opened as a zip archive.");
    case ReadError::Kind::tooManyEntries:
        // Translators: Error when importing an Alfred .alfredsnippets file whose zip archive holds more
        // than 20,000 entries.
        return l10n::tr("This Alfred snippets file has too many entries: Tarvello reads at most 20,000.");
    case ReadError::Kind::noSnippets:
        // Translators: Error when importing an Alfred .alfredsnippets file that has no snippets in it.
        return l10n::tr("This file holds no Alfred snippets.");
    case ReadError::Kind::tooLarge:
        // Translators: Error when importing an Alfred .alfredsnippets file larger than Tarvello reads.
        return l10n::tr("The file is larger than 80 MB, too large to be an Alfred snippets file.");
    case ReadError::Kind::cannotRead:
        break;
    }
    return {};
}

// Snippet documents only: not the resource forks and folders that archives made on
// another system carry along.
bool isSnippetEntry(const std::string& name) {
    if (!text::asciiLower(name).ends_with(".json")) return false;
    if (name.starts_with("__MACOSX/")) return false;
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
    return !last.starts_with("._");
}

} // namespace

ReadError::ReadError(Kind k) : std::runtime_error(errorText(k)), kind(k) {}
ReadError::ReadError(fileio::ReadFailure f)
    : std::runtime_error(readFailureText(f)), kind(Kind::cannotRead), failure(f) {}

std::optional<SettingsFile::FileSnippet> snippet(std::string_view bytes) {
    using Json = nlohmann::json;
    // An entry nested deep or packed with small values is no snippet; it is passed over before
    // a document many times its size is built.
    if (jsonbounds::check(bytes, {DefaultsStore::maxNesting, jsonbounds::maxElements})) return std::nullopt;
    const Json json = Json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto inner = json.find("alfredsnippet");
    if (inner == json.end() || !inner->is_object()) return std::nullopt;
    const auto text = inner->find("snippet");
    if (text == inner->end() || !text->is_string()) return std::nullopt;
    auto string = [&](const char* key) {
        const auto it = inner->find(key);
        return it != inner->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto uid = inner->find("uid");
    std::optional<Uuid> id;
    if (uid != inner->end() && uid->is_string()) id = Uuid::parse(uid->get<std::string>());
    return SettingsFile::FileSnippet{id, string("keyword"), string("name"), text->get<std::string>()};
}

Entries readEntries(const std::string& path) {
    ZipArchive::Limits limits;
    limits.maxArchiveBytes = maxArchiveBytes;
    limits.maxEntries = maxEntries;
    limits.maxDirectoryBytes = maxDirectoryBytes;
    // A file that cannot be read says why, before anything is said of its content.
    const auto file = fileio::openRegularFileOrWhy(path);
    if (const auto* failure = std::get_if<fileio::ReadFailure>(&file)) throw ReadError(*failure);
    auto opened = ZipArchive::open(std::get<int>(file), limits);
    auto* archive = std::get_if<ZipArchive>(&opened);
    if (!archive) {
        switch (std::get<ZipArchive::Failure>(opened).kind) {
        case ZipArchive::Failure::Kind::tooManyEntries:
            throw ReadError(ReadError::Kind::tooManyEntries);
        case ZipArchive::Failure::Kind::tooBig:
            throw ReadError(ReadError::Kind::tooLarge);
        default:
            throw ReadError(ReadError::Kind::notArchive);
        }
    }

    Entries entries;
    // An entry whose name an earlier entry has is listed too: it cannot be read by its name.
    std::vector<std::string> names = archive->names();
    names.insert(names.end(), archive->repeatedNames().begin(), archive->repeatedNames().end());
    for (std::string& name : names)
        if (isSnippetEntry(name)) entries.names.push_back(std::move(name));
    std::stable_sort(entries.names.begin(), entries.names.end(),
                     [](const std::string& a, const std::string& b) { return text::naturalCompare(a, b) < 0; });
    if (entries.names.empty()) throw ReadError(ReadError::Kind::noSnippets);

    std::int64_t inflated = 0;
    std::unordered_set<std::string_view> seen;
    for (const std::string& name : entries.names) {
        const auto [snippet,
                    why] = [&]() -> std::pair<std::optional<SettingsFile::FileSnippet>, std::string> {
            if (!seen.insert(name).second)
                return {std::nullopt, "another entry of the archive has the same name"};
            const ZipArchive::Entry& entry = archive->entries().at(name);
            if (entry.flags & 1) return {std::nullopt, "it is encrypted"};
            if (entry.method != 0 && entry.method != 8)
                return {std::nullopt, "its compression method is not supported"};
            // Past the total the remaining entries are not inflated at all.
            if (inflated >= maxTotalBytes)
                return {std::nullopt, "the entries before it are too large together"};
            const std::int64_t limit = std::min(maxEntryBytes, maxTotalBytes - inflated);
            const std::optional<std::string> bytes = archive->data(name, limit);
            if (!bytes) return {std::nullopt, "it is damaged"};
            inflated += static_cast<std::int64_t>(bytes->size());
            if (auto read = AlfredSnippets::snippet(*bytes)) return {std::move(read), {}};
            // Longer content comes back cut at the limit, which then fails to parse.
            if (static_cast<std::int64_t>(bytes->size()) >= limit) return {std::nullopt, "it is too large"};
            return {std::nullopt, {}}; // not a snippet document: nothing more to say
        }();
        entries.snippets.push_back(snippet);
        entries.whyUnreadable.push_back(why);
    }
    return entries;
}

SettingsFile::Result merge(const Entries& entries, const TarvelloSettings& settings, RandomSource& random) {
    // A name may hold a line break or another control character: shown escaped, it cannot add
    // lines of its own to the summary.
    return SettingsFile::addSnippets(entries.snippets, settings, random, [&](std::size_t i) {
        return SettingsFile::Skipped{terminaltext::escaped(entries.names.at(i)),
                                     SettingsFile::Skipped::Unreadable{entries.whyUnreadable.at(i)}};
    });
}

SettingsFile::Result read(const std::string& path, const TarvelloSettings& settings, RandomSource& random) {
    return merge(readEntries(path), settings, random);
}

} // namespace tarvello::AlfredSnippets
