#pragma once
// The "user defaults": one JSON object in a file, shared by every part of the
// program, each key holding a plain JSON value. Written atomically with mode
// 0600 after every change. Only a regular file of at most maxFileBytes, holding one
// JSON object nested at most maxNesting deep, is read; anything else under the name
// (a damaged file, a pipe, a folder) is set aside under a name of its own
// (".damaged-" and the time, never replacing an earlier copy) and the store starts
// empty. Its folder is kept private (0700). A change that would make a file the store
// would not read (larger or deeper) is refused, so no change ever costs the stored
// values at the next start. Thread-safe.

#include "Support/Clock.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarvello {

class DefaultsStore {
  public:
    static constexpr std::size_t maxFileBytes = 32 * 1024 * 1024;
    static constexpr std::size_t maxNesting = 64;

    // `path` is the JSON file; it need not exist yet. `clock` dates a copy set aside
    // (the system clock when null).
    explicit DefaultsStore(std::string path, std::shared_ptr<const Clock> clock = nullptr);
    ~DefaultsStore();

    // $XDG_CONFIG_HOME/Tarvello/defaults.json.
    static std::string defaultPath();

    const std::string& path() const { return path_; }

    bool has(const std::string& key) const;
    // Copies the value into `out`; false when the key is missing.
    bool get(const std::string& key, nlohmann::json& out) const;
    std::optional<std::string> getString(const std::string& key) const;
    std::optional<std::int64_t> getInt(const std::string& key) const;
    std::optional<double> getDouble(const std::string& key) const;
    std::optional<bool> getBool(const std::string& key) const;

    // Each setter saves at once; it returns an error message when the file could not be written
    // (the value is kept in memory all the same), or tooLargeMessage() when the file with the
    // value would be larger than maxFileBytes or nested deeper than maxNesting (the old value
    // then stays, in memory and in the file).
    std::optional<std::string> set(const std::string& key, const nlohmann::json& value);
    std::optional<std::string> setString(const std::string& key, const std::string& value);
    std::optional<std::string> setInt(const std::string& key, std::int64_t value);
    std::optional<std::string> setDouble(const std::string& key, double value);
    std::optional<std::string> setBool(const std::string& key, bool value);
    std::optional<std::string> remove(const std::string& key);

    // The translated refusal of a value that would make the file too large.
    static std::string tooLargeMessage();

    // Reads the file again (a person may edit it while the program is stopped).
    void reload();

  private:
    // The whole file as written: pretty-printed, every key.
    std::string fileTextLocked() const;
    std::optional<std::string> writeLocked(const std::string& text);

    std::string path_;
    std::shared_ptr<const Clock> clock_;
    mutable std::mutex mutex_;
    std::unique_ptr<nlohmann::json> values_;
};

} // namespace tarvello
