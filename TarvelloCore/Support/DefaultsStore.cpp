#include "Support/DefaultsStore.h"

#include "Support/FileIO.h"
#include "Support/JsonValues.h"
#include "Support/Paths.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tarvello {

namespace {

// The stored object, or nothing when the file is missing; a damaged file is set aside.
nlohmann::json load(const std::string& path) {
    if (!fileio::exists(path)) return nlohmann::json::object();
    std::optional<std::string> contents = fileio::readFile(path);
    if (contents) {
        nlohmann::json parsed = nlohmann::json::parse(*contents, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object()) return parsed;
    }
    fileio::setAside(path, ".damaged");
    return nlohmann::json::object();
}

} // namespace

DefaultsStore::DefaultsStore(std::string path)
    : path_(std::move(path)), values_(std::make_unique<nlohmann::json>(load(path_))) {}

DefaultsStore::~DefaultsStore() = default;

std::string DefaultsStore::defaultPath() { return paths::join(paths::xdgConfigHome(), "Tarvello/defaults.json"); }

bool DefaultsStore::has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_->contains(key);
}

bool DefaultsStore::get(const std::string& key, nlohmann::json& out) const {
    std::lock_guard lock(mutex_);
    auto it = values_->find(key);
    if (it == values_->end()) return false;
    out = *it;
    return true;
}

std::optional<std::string> DefaultsStore::getString(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_->find(key);
    if (it == values_->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> DefaultsStore::getInt(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_->find(key);
    if (it == values_->end()) return std::nullopt;
    return jsonvalues::wholeNumber(*it); // a hand-edited "3.0" still counts as 3
}

std::optional<double> DefaultsStore::getDouble(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_->find(key);
    if (it == values_->end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<bool> DefaultsStore::getBool(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_->find(key);
    if (it == values_->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<std::string> DefaultsStore::set(const std::string& key, const nlohmann::json& value) {
    std::lock_guard lock(mutex_);
    (*values_)[key] = value;
    return saveLocked();
}

std::optional<std::string> DefaultsStore::setString(const std::string& key, const std::string& value) {
    return set(key, nlohmann::json(value));
}

std::optional<std::string> DefaultsStore::setInt(const std::string& key, std::int64_t value) {
    return set(key, nlohmann::json(value));
}

std::optional<std::string> DefaultsStore::setDouble(const std::string& key, double value) {
    if (!std::isfinite(value)) return std::string("a number that is not finite cannot be stored");
    return set(key, nlohmann::json(value));
}

std::optional<std::string> DefaultsStore::setBool(const std::string& key, bool value) {
    return set(key, nlohmann::json(value));
}

std::optional<std::string> DefaultsStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_->erase(key) == 0) return std::nullopt;
    return saveLocked();
}

void DefaultsStore::reload() {
    std::lock_guard lock(mutex_);
    *values_ = load(path_);
}

std::optional<std::string> DefaultsStore::saveLocked() {
    std::string folder = paths::parent(path_);
    if (!folder.empty()) {
        if (std::optional<std::string> error = fileio::createFolders(folder, 0700)) return error;
    }
    // Broken UTF-8 in a stored text becomes U+FFFD rather than an unwritable file.
    std::string text = values_->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\n');
    return fileio::writeAtomically(path_, text, 0600);
}

} // namespace tarvello
