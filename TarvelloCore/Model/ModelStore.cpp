/*
 * Keeps installed models on disk, with a small JSON record beside each payload. Every path is
 * built from the root and an identifier, and nothing is cached, so each call sees the folder as it
 * is then. Lookups and sweeping turn failures into an empty or partial result, while recording,
 * removing and replacing throw. A new model is prepared in its own folder, given its record
 * through writeRecord(), and then moved in by replace().
 */
#include "Model/ModelStore.h"

#include "Model/ModelManifest.h"
#include "Support/Calendar.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tarvello {
namespace fs = std::filesystem;

std::string ModelStore::Installed::json() const {
    nlohmann::json object = {{"id", id},
                             {"version", version},
                             {"sizeBytes", sizeBytes},
                             {"dimension", dimension},
                             {"installedAt", iso8601::format(installedAt)}};
    // Broken UTF-8 in a text is replaced, since the default handler would throw here.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ModelStore::Installed> ModelStore::Installed::read(std::string_view json) {
    auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    // The pointer leads into `document` and is valid only while that lives; a missing key and a
    // value of another type both give null.
    auto text = [&](const char* key) -> const nlohmann::json* {
        auto it = document.find(key);
        return it != document.end() && it->is_string() ? &*it : nullptr;
    };
    auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        auto it = document.find(key);
        if (it == document.end() || !it->is_number_integer()) return std::nullopt;
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return it->get<std::int64_t>();
    };
    const auto* id = text("id");
    const auto* version = text("version");
    const auto* date = text("installedAt");
    auto size = integer("sizeBytes");
    auto dimension = integer("dimension");
    if (!id || !version || !date || !size || !dimension) return std::nullopt;
    auto installedAt = iso8601::parse(date->get<std::string>());
    if (!installedAt) return std::nullopt;
    return Installed{id->get<std::string>(), version->get<std::string>(), *size, *dimension, *installedAt};
}

std::string ModelStore::folder(std::string_view id) const {
    return paths::join(root_, id);
}

std::string ModelStore::payload(std::string_view id) const {
    return paths::join(folder(id), payloadName);
}

std::optional<ModelStore::Installed> ModelStore::installed(std::string_view id) const {
    auto text = fileio::readRegularFileStart(paths::join(folder(id), recordName), 65536);
    if (!text) return std::nullopt;
    auto record = Installed::read(*text);
    if (!record) return std::nullopt;
    std::error_code error;
    // A record without its payload counts as not installed. Only the presence of the payload entry
    // is tested, not its contents.
    if (!fs::exists(fs::symlink_status(payload(id), error))) return std::nullopt;
    return record;
}

void ModelStore::record(const ModelManifest& manifest, Date now) const {
    writeRecord(folder(manifest.id), manifest, now);
}

void ModelStore::writeRecord(const std::string& where, const ModelManifest& manifest, Date now) {
    if (auto problem = fileio::createFolders(where))
        throw std::system_error(std::make_error_code(std::errc::io_error), *problem);
    // Rounds down, so 1700000000.9 is recorded as 1700000000.
    Installed record{manifest.id, manifest.version, manifest.sizeBytes, manifest.dimension,
                     Date(std::floor(now.secondsSince1970))};
    if (auto problem = fileio::writeAtomically(paths::join(where, recordName), record.json(), 0644))
        throw std::system_error(std::make_error_code(std::errc::io_error), *problem);
}

std::int64_t ModelStore::diskUsage(std::string_view id) const {
    std::error_code error;
    fs::recursive_directory_iterator it(folder(id), fs::directory_options::none, error), end;
    if (error) return 0;
    std::int64_t total = 0;
    // An error midway ends the walk, and the sum reached so far is returned.
    for (; it != end; it.increment(error)) {
        if (error) break;
        std::error_code sizeError;
        // is_regular_file() follows links, so the second test is what keeps a link to a file from
        // being counted.
        if (!it->is_regular_file(sizeError) || it->is_symlink(sizeError)) continue;
        auto size = it->file_size(sizeError);
        if (!sizeError) total += static_cast<std::int64_t>(size);
    }
    return total;
}

void ModelStore::remove(std::string_view id) const {
    const std::string where = folder(id);
    std::error_code error;
    // Looks at the entry itself: a link in the folder's place counts as present, and remove_all()
    // then deletes the link, not its target.
    if (!fs::exists(fs::symlink_status(where, error))) return;
    fs::remove_all(where);
}

// `asideName` should begin with one of the two prefixes that sweepLeftovers() matches, or an old
// folder that could not be deleted stays on disk.
void ModelStore::replace(std::string_view id, const std::string& newFolder,
                         const std::string& asideName) const {
    const std::string target = folder(id);
    const std::string aside = paths::join(root_, asideName);
    std::error_code error;
    const bool hadOne = fs::exists(fs::symlink_status(target, error));
    // Throws on failure, when nothing has moved yet and the old installation is still in place.
    if (hadOne) fs::rename(target, aside);
    // Takes an error code instead of throwing, so that the old folder can be moved back first. The
    // restore has its own code, which keeps the original cause for the exception.
    fs::rename(newFolder, target, error);
    if (error) {
        std::error_code restoreError;
        if (hadOne) fs::rename(aside, target, restoreError);
        throw fs::filesystem_error("cannot move the new model in place", newFolder, target, error);
    }
    // A failure to delete the old one is ignored: what stays is swept at the next start.
    if (hadOne) fs::remove_all(aside, error);
}

void ModelStore::sweepLeftovers() const {
    std::error_code error;
    fs::directory_iterator it(root_, error), end;
    if (error) return;
    for (; it != end; it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        // rfind() with position 0 tests only the start of the name: ".staging-1A" matches,
        // "x.staging-1A" does not.
        if (name.rfind(stagingPrefix, 0) == 0 || name.rfind(downloadPrefix, 0) == 0) {
            // A separate code keeps one failed deletion from ending the loop over the remaining
            // entries.
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
        }
    }
}

} // namespace tarvello
