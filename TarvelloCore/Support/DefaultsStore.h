#pragma once
// The "user defaults": one JSON object in a file, shared by every part of the
// program, each key holding a plain JSON value. Written atomically with mode
// 0600 after every change; an unreadable file is set aside (".damaged") and the
// store starts empty. Thread-safe.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarvello {

class DefaultsStore {
public:
    // `path` is the JSON file; it need not exist yet.
    explicit DefaultsStore(std::string path);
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
    // (the value is kept in memory all the same).
    std::optional<std::string> set(const std::string& key, const nlohmann::json& value);
    std::optional<std::string> setString(const std::string& key, const std::string& value);
    std::optional<std::string> setInt(const std::string& key, std::int64_t value);
    std::optional<std::string> setDouble(const std::string& key, double value);
    std::optional<std::string> setBool(const std::string& key, bool value);
    std::optional<std::string> remove(const std::string& key);

    // Reads the file again (a person may edit it while the program is stopped).
    void reload();

private:
    std::optional<std::string> saveLocked();

    std::string path_;
    mutable std::mutex mutex_;
    std::unique_ptr<nlohmann::json> values_;
};

} // namespace tarvello
