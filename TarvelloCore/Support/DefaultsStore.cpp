#include "Support/DefaultsStore.h"

#include "Localization/Localization.h"
#include "Support/FileIO.h"
#include "Support/JsonValues.h"
#include "Support/Paths.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tarvello {

namespace {

// The stored object, or an empty one when the file is missing; anything that cannot be
// taken is set aside. The read never waits: a pipe under the name is refused at once.
nlohmann::json load(const std::string& path, Date now) {
    if (!fileio::exists(path)) return nlohmann::json::object();
    // A folder made by hand or by an older version may still be open to others.
    if (const std::string folder = paths::parent(path); !folder.empty()) fileio::createPrivateFolder(folder);
    std::optional<std::string> contents = fileio::readRegularFileStart(path, DefaultsStore::maxFileBytes + 1);
    if (contents && contents->size() <= DefaultsStore::maxFileBytes &&
        !jsonvalues::nestedDeeperThan(*contents, DefaultsStore::maxNesting)) {
        nlohmann::json parsed = nlohmann::json::parse(*contents, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object()) return parsed;
    }
    fileio::setAside(path, now, ".damaged");
    return nlohmann::json::object();
}

// Whether load() would take the file: anything it would set aside is never written.
bool loadable(const std::string& text) {
    return text.size() <= DefaultsStore::maxFileBytes &&
           !jsonvalues::nestedDeeperThan(text, DefaultsStore::maxNesting);
}

} // namespace

DefaultsStore::DefaultsStore(std::string path, std::shared_ptr<const Clock> clock)
    : path_(std::move(path)), clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      values_(std::make_unique<nlohmann::json>(load(path_, clock_->now()))) {}

DefaultsStore::~DefaultsStore() = default;

std::string DefaultsStore::defaultPath() {
    return paths::join(paths::xdgConfigHome(), "Tarvello/defaults.json");
}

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

std::string DefaultsStore::tooLargeMessage() {
    // Translators: A change of the settings (such as an import or a new snippet) was refused
    // because the settings file would become larger than the program reads at start.
    return l10n::tr("Tarvello's settings would grow past 32 MB; this change was not kept.");
}

std::optional<std::string> DefaultsStore::set(const std::string& key, const nlohmann::json& value) {
    std::lock_guard lock(mutex_);
    std::optional<nlohmann::json> previous;
    if (const auto it = values_->find(key); it != values_->end()) previous = std::move(*it);
    (*values_)[key] = value;
    std::string text = fileTextLocked();
    if (!loadable(text)) {
        if (previous)
            (*values_)[key] = std::move(*previous);
        else
            values_->erase(key);
        return tooLargeMessage();
    }
    return writeLocked(text);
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
    return writeLocked(fileTextLocked());
}

void DefaultsStore::reload() {
    std::lock_guard lock(mutex_);
    *values_ = load(path_, clock_->now());
}

std::string DefaultsStore::fileTextLocked() const {
    // Broken UTF-8 in a stored text becomes U+FFFD rather than an unwritable file.
    std::string text = values_->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\n');
    return text;
}

std::optional<std::string> DefaultsStore::writeLocked(const std::string& text) {
    std::string folder = paths::parent(path_);
    if (!folder.empty()) {
        if (std::optional<std::string> error = fileio::createPrivateFolder(folder)) return error;
    }
    return fileio::writeAtomically(path_, text, 0600);
}

} // namespace tarvello
