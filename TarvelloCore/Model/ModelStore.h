#pragma once
// The models folder: one folder per model identifier holding the installation
// record "installed.json" and the payload folder "model", plus the staging folders
// (".staging-<UUID>") and partial downloads (".download-<UUID>") of an installation
// while it runs. A path and nothing more: every operation reads the disk afresh.

#include "Support/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct ModelManifest;

class ModelStore {
  public:
    // What is installed, as "installed.json" records it.
    struct Installed {
        std::string id;
        std::string version;
        std::int64_t sizeBytes = 0; // of the download, not of the unpacked files
        std::int64_t dimension = 0;
        Date installedAt; // whole seconds, written as ISO 8601 in UTC

        // Compact JSON with the five keys.
        std::string json() const;
        // All five keys with values of their types; nothing otherwise.
        static std::optional<Installed> read(std::string_view json);
        friend bool operator==(const Installed&, const Installed&) = default;
    };

    static constexpr std::string_view recordName = "installed.json";
    static constexpr std::string_view payloadName = "model";
    static constexpr std::string_view stagingPrefix = ".staging-";
    static constexpr std::string_view downloadPrefix = ".download-";

    explicit ModelStore(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }

    // The record of the model, when its record reads and its payload folder exists.
    // Never fails: any problem means no record.
    std::optional<Installed> installed(std::string_view id) const;
    // Creates the model's folder (with parents) and writes its record atomically with
    // `installedAt` = `now` cut to whole seconds. Throws std::system_error.
    void record(const ModelManifest& manifest, Date now) const;
    // The same record written into any model folder (a staging folder before it moves in).
    static void writeRecord(const std::string& modelFolder, const ModelManifest& manifest, Date now);
    // The logical size of every file under the model's folder; 0 when it cannot be listed.
    std::int64_t diskUsage(std::string_view id) const;
    // Deletes the model's folder with everything in it; nothing when it is absent.
    // Throws std::filesystem::filesystem_error.
    void remove(std::string_view id) const;
    // Puts `newFolder` (a complete model folder on the same volume) in place of the
    // model's folder. The working installation stays whole until the new one is in
    // place: it moves aside under `asideName` inside the root, the new folder moves
    // in, and only then is the old one deleted; should the move in fail, the old one
    // moves back. Throws std::filesystem::filesystem_error.
    void replace(std::string_view id, const std::string& newFolder, const std::string& asideName) const;
    // Deletes what an interrupted installation left behind (staging folders and partial
    // downloads). Only while no installation runs; failures are ignored.
    void sweepLeftovers() const;

    std::string folder(std::string_view id) const;
    std::string payload(std::string_view id) const;

  private:
    std::string root_;
};

} // namespace tarvello
