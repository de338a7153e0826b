#include "Support/DefaultsStore.h"

#include "Localization/Localization.h"
#include "Support/FileIO.h"
#include "Support/JsonBounds.h"
#include "Support/JsonValues.h"
#include "Support/Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace tarvello {

namespace {

// The stored object, or an empty one when the file is missing; anything that cannot be
// taken is set aside (`setAside` learns where). The read never waits: a pipe under the name is
// refused at once.
nlohmann::json load(const std::string& path, Date now, std::optional<std::string>& setAside) {
    if (!fileio::exists(path)) return nlohmann::json::object();
    // A folder made by hand or by an older version may still be open to others.
    if (const std::string folder = paths::parent(path); !folder.empty()) fileio::createPrivateFolder(folder);
    std::optional<std::string> contents = fileio::readRegularFileStart(path, DefaultsStore::maxFileBytes + 1);
    // Looked at first: a file nested deep or holding millions of small values would cost
    // gigabytes as a document, and a compact one whose indentation alone would take the
    // store past maxFileBytes could never be written back (nor any change to it).
    jsonbounds::Limits limits{DefaultsStore::maxNesting, jsonbounds::maxElements};
    limits.maxIndentation = DefaultsStore::maxFileBytes;
    if (contents && contents->size() <= DefaultsStore::maxFileBytes &&
        !jsonbounds::check(*contents, limits)) {
        nlohmann::json parsed = nlohmann::json::parse(*contents, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object()) return parsed;
    }
    setAside = fileio::setAside(path, now, ".damaged");
    return nlohmann::json::object();
}

// The file's lines of one key: "  \"key\": value", pretty-printed as in the whole file.
// Broken UTF-8 in a stored text becomes U+FFFD rather than an unwritable file.
std::string linesOf(std::string key, nlohmann::json& value) {
    nlohmann::json one = nlohmann::json::object();
    nlohmann::json& slot = one[std::move(key)];
    slot = std::move(value);
    std::string text = one.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    value = std::move(slot);
    // "{\n" + lines + "\n}"
    return text.substr(2, text.size() - 4);
}

// The values a JSON value holds, itself included, as the reader counts them.
std::size_t elementsOf(const nlohmann::json& value) {
    std::size_t count = 0;
    std::vector<const nlohmann::json*> open{&value};
    while (!open.empty()) {
        const nlohmann::json* next = open.back();
        open.pop_back();
        ++count;
        if (next->is_structured())
            for (const nlohmann::json& inner : *next)
                open.push_back(&inner);
    }
    return count;
}

// The size of the file made of lines of these sizes (fileText's).
std::size_t fileSize(std::size_t linesBytes, std::size_t keys) {
    return keys == 0 ? 3 : linesBytes + 2 * (keys - 1) + 5;
}

// The whole file as written: pretty-printed, every key in order.
std::string fileText(const std::vector<std::shared_ptr<const std::string>>& lines) {
    if (lines.empty()) return "{}\n";
    std::size_t bytes = 0;
    for (const auto& l : lines)
        bytes += l->size();
    std::string text;
    text.reserve(fileSize(bytes, lines.size()));
    text += "{\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += ",\n";
        text += *lines[i];
    }
    text += "\n}\n";
    return text;
}

std::optional<std::string> writeFile(const std::string& path, const std::string& text) {
    std::string folder = paths::parent(path);
    if (!folder.empty()) {
        if (std::optional<std::string> error = fileio::createPrivateFolder(folder)) return error;
    }
    return fileio::writeAtomically(path, text, 0600);
}

} // namespace

DefaultsStore::Prepared::Prepared(Prepared&&) noexcept = default;
DefaultsStore::Prepared& DefaultsStore::Prepared::operator=(Prepared&&) noexcept = default;
DefaultsStore::Prepared::~Prepared() = default;

DefaultsStore::DefaultsStore(std::string path, std::shared_ptr<const Clock> clock, FileWriter writer)
    : path_(std::move(path)), clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      writer_(writer ? std::move(writer) : FileWriter(writeFile)),
      values_(std::make_unique<nlohmann::json>()) {
    // A save cut short (a kill, a logout) left its partial copy of the file for good.
    fileio::removeLeftoverTemporaries(path_);
    std::lock_guard lock(mutex_);
    setAsideAtStart_ = loadLocked();
}

DefaultsStore::~DefaultsStore() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    flush();
}

std::optional<std::string> DefaultsStore::loadLocked() {
    std::optional<std::string> setAside;
    *values_ = load(path_, clock_->now(), setAside);
    lines_.clear();
    linesBytes_ = 0;
    elements_.clear();
    elementsTotal_ = 0;
    for (auto it = values_->begin(); it != values_->end(); ++it) {
        auto lines = std::make_shared<const std::string>(linesOf(it.key(), it.value()));
        linesBytes_ += lines->size();
        elementsTotal_ += elements_[it.key()] = elementsOf(it.value());
        lines_.emplace(it.key(), std::move(lines));
    }
    return setAside;
}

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

DefaultsStore::Prepared DefaultsStore::prepare(std::string key, nlohmann::json value) {
    Prepared prepared;
    prepared.lines_ = std::make_shared<const std::string>(linesOf(key, value));
    // Inside the file's object: one level deeper than the value alone.
    prepared.tooDeep_ = jsonvalues::nestedDeeperThan(*prepared.lines_, maxNesting - 1);
    prepared.elements_ = elementsOf(value);
    prepared.key_ = std::move(key);
    prepared.value_ = std::make_unique<nlohmann::json>(std::move(value));
    return prepared;
}

bool DefaultsStore::fitsLocked(const std::string& key, const Prepared& prepared) const {
    if (prepared.tooDeep_) return false;
    std::size_t bytes = linesBytes_ + prepared.lines_->size();
    std::size_t keys = lines_.size() + 1;
    if (const auto it = lines_.find(key); it != lines_.end()) {
        bytes -= it->second->size();
        --keys;
    }
    // The file's own object counts one.
    std::size_t elements = 1 + elementsTotal_ + prepared.elements_;
    if (const auto it = elements_.find(key); it != elements_.end()) elements -= it->second;
    return fileSize(bytes, keys) <= maxFileBytes && elements <= maxElements;
}

std::unique_ptr<nlohmann::json> DefaultsStore::keepLocked(Prepared prepared) {
    auto& slot = lines_[prepared.key_];
    if (slot) linesBytes_ -= slot->size();
    linesBytes_ += prepared.lines_->size();
    slot = std::move(prepared.lines_);
    std::size_t& elements = elements_[prepared.key_];
    elementsTotal_ = elementsTotal_ - elements + prepared.elements_;
    elements = prepared.elements_;
    std::swap((*values_)[prepared.key_], *prepared.value_);
    return std::move(prepared.value_);
}

DefaultsStore::Snapshot DefaultsStore::snapshotLocked() {
    Snapshot snapshot;
    snapshot.generation = ++generation_;
    snapshot.lines.reserve(lines_.size());
    for (const auto& [key, lines] : lines_)
        snapshot.lines.push_back(lines);
    return snapshot;
}

std::optional<DefaultsStore::Failure> DefaultsStore::put(const std::string& key,
                                                         const nlohmann::json& value) {
    Prepared prepared = prepare(key, value);
    Snapshot snapshot;
    {
        std::lock_guard lock(mutex_);
        if (!fitsLocked(key, prepared)) return TooLarge{};
        keepLocked(std::move(prepared));
        snapshot = snapshotLocked();
    }
    if (std::optional<std::string> error = write(snapshot)) return WriteFailed{std::move(*error)};
    return std::nullopt;
}

std::optional<DefaultsStore::TooLarge> DefaultsStore::put(Prepared prepared, Written written) {
    {
        std::lock_guard lock(mutex_);
        if (!fitsLocked(prepared.key_, prepared)) return TooLarge{};
        // A large value replaced takes a while to free too: the writer frees it.
        retired_.push_back(keepLocked(std::move(prepared)));
        pending_ = snapshotLocked();
        if (written) waiting_.emplace_back(pending_->generation, std::move(written));
        if (!writerThread_.joinable()) writerThread_ = std::thread([this] { writeLoop(); });
    }
    wake_.notify_all();
    return std::nullopt;
}

std::string DefaultsStore::message(const Failure& failure) {
    if (const auto* write = std::get_if<WriteFailed>(&failure)) return write->reason;
    return tooLargeMessage();
}

std::optional<std::string> DefaultsStore::set(const std::string& key, const nlohmann::json& value) {
    if (std::optional<Failure> failure = put(key, value)) return message(*failure);
    return std::nullopt;
}

std::optional<std::string> DefaultsStore::set(Prepared prepared) {
    if (put(std::move(prepared), nullptr)) return tooLargeMessage();
    return std::nullopt;
}

void DefaultsStore::flush() {
    std::lock_guard writing(writeMutex_);
    std::optional<Snapshot> snapshot;
    std::vector<std::unique_ptr<nlohmann::json>> retired;
    {
        std::lock_guard lock(mutex_);
        snapshot = std::exchange(pending_, std::nullopt);
        retired.swap(retired_);
    }
    if (!snapshot || snapshot->generation <= written_) return;
    (void)writeLocked(*snapshot);
}

void DefaultsStore::writeLoop() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || stopping_; });
            if (!pending_) return; // stopping: the destructor flushes what is left
        }
        flush();
    }
}

std::optional<std::string> DefaultsStore::write(const Snapshot& snapshot) {
    std::lock_guard writing(writeMutex_);
    if (snapshot.generation <= written_) return std::nullopt; // a newer change is on disk already
    return writeLocked(snapshot);
}

std::optional<std::string> DefaultsStore::writeLocked(const Snapshot& snapshot) {
    const std::optional<std::string> error = writer_(path_, fileText(snapshot.lines));
    // Only what reached the disk counts as written: after a failed write an older change still
    // waiting is written itself rather than told a newer one holds it.
    if (!error) written_ = snapshot.generation;
    // The prepared changes this write holds learn how it ended; still under the write lock, so
    // flush() returns only after they have been told.
    std::vector<std::pair<std::uint64_t, Written>> told;
    {
        std::lock_guard lock(mutex_);
        const auto held = std::partition(waiting_.begin(), waiting_.end(),
                                         [&](const auto& w) { return w.first > snapshot.generation; });
        told.assign(std::make_move_iterator(held), std::make_move_iterator(waiting_.end()));
        waiting_.erase(held, waiting_.end());
    }
    const std::optional<WriteFailed> failure =
        error ? std::optional<WriteFailed>(WriteFailed{*error}) : std::nullopt;
    for (auto& [generation, written] : told)
        written(failure);
    return error;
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
    Snapshot snapshot;
    {
        std::lock_guard lock(mutex_);
        if (values_->erase(key) == 0) return std::nullopt;
        const auto it = lines_.find(key);
        linesBytes_ -= it->second->size();
        lines_.erase(it);
        const auto counted = elements_.find(key);
        elementsTotal_ -= counted->second;
        elements_.erase(counted);
        snapshot = snapshotLocked();
    }
    return write(snapshot);
}

void DefaultsStore::reload() {
    flush(); // a change still to be written is part of the file read
    std::lock_guard lock(mutex_);
    (void)loadLocked();
}

} // namespace tarvello
