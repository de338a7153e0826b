#include "Support/DefaultsStore.h"

#include "Localization/Localization.h"
#include "Support/DefaultsStoreState.h"
#include "Support/FileIO.h"
#include "Support/JsonBounds.h"
#include "Support/JsonValues.h"
#include "Support/Paths.h"
#include "Support/RegularFileStream.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvello {

namespace {

// A key of the file as read: its lines, where its value begins, the values it holds.
struct LoadedKey {
    std::string lines;
    std::size_t valueAt = 0;
    std::size_t elements = 0;
};

// Text as the file holds it: quoted and escaped, broken UTF-8 as U+FFFD.
void appendQuoted(std::string& out, const std::string& text) {
    jsonvalues::appendIndented(out, nlohmann::json(text), 0);
}

// Reads the file's object straight into each key's lines, pretty-printed as dump(2) writes
// them inside the file's object, without a document of the values: events of the parser are
// written out as they come. The bounds are those jsonbounds::check applies, counted as the
// values come, so a file past one is refused where it shows, with no more than the lines
// read up to there.
class LinesReader : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit LinesReader(const jsonbounds::Limits& limits)
        : tally_(limits),
          // The file's text, the indentation the bounds allow its values, as much again for
          // the brackets that close them, and a line break with a comma for each value.
          room_(DefaultsStore::maxFileBytes + 2 * limits.maxIndentation + 2 * limits.maxElements) {}

    std::map<std::string, LoadedKey, std::less<>> keys;

    bool null() override { return scalar("null"); }
    bool boolean(bool value) override { return scalar(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return scalar(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(std::to_string(value)); }
    bool number_float(number_float_t value, const string_t&) override {
        return scalar(nlohmann::json(value).dump());
    }
    bool string(string_t& value) override {
        if (!valueStarts()) return false;
        makeRoom(value.size());
        appendQuoted(key_.lines, value);
        return valueEnds();
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open('{', true); }
    bool key(string_t& name) override {
        if (open_.empty()) return false;
        if (open_.size() == 1) { // a key of the file's object: its lines begin
            key_ = LoadedKey();
            name_ = name;
            makeRoom(name.size());
            key_.lines = "  ";
            appendQuoted(key_.lines, name);
            key_.lines += ": ";
            key_.valueAt = key_.lines.size();
            return true;
        }
        separate();
        makeRoom(name.size());
        appendQuoted(key_.lines, name);
        key_.lines += ": ";
        return true;
    }
    bool end_object() override { return close('}'); }
    bool start_array(std::size_t) override { return open('[', false); }
    bool end_array() override { return close(']'); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    struct Open {
        bool object = false;
        std::size_t children = 0;
    };

    // Before a value (`opens`: an array or object): the separator and indentation inside an
    // array (an object's key wrote its own).
    bool valueStarts(bool opens = false) {
        if (open_.empty()) return false; // the file is no object
        if (opens ? tally_.open(open_.size()) : tally_.value(open_.size())) return false; // past a bound
        makeRoom(0);
        if (!open_.back().object) separate();
        ++key_.elements;
        return true;
    }
    // After a value: at the file's own level the key is complete.
    bool valueEnds() {
        if (open_.size() == 1) {
            if (key_.lines.capacity() > 2 * key_.lines.size() + 4096) key_.lines.shrink_to_fit();
            keys[name_] = std::move(key_);
        }
        return true;
    }
    // A key's lines past their first pages get room for the largest value the file can hold at
    // once: pages never written take no memory, and a large value is not copied as it grows.
    // `more`: the bytes of a text about to be added.
    void makeRoom(std::size_t more) {
        constexpr std::size_t smallBytes = 64 * 1024;
        if (key_.lines.capacity() < room_ && key_.lines.size() + more > smallBytes) key_.lines.reserve(room_);
    }
    void separate() {
        Open& inner = open_.back();
        key_.lines += inner.children++ > 0 ? ",\n" : "\n";
        key_.lines.append(2 * open_.size(), ' ');
    }
    bool scalar(const std::string& text) {
        if (!valueStarts()) return false;
        key_.lines += text;
        return valueEnds();
    }
    bool open(char bracket, bool object) {
        if (open_.empty()) {
            if (!object || tally_.open(0)) return false; // the file is no object
            open_.push_back({true, 0});
            return true;
        }
        if (!valueStarts(true)) return false;
        key_.lines += bracket;
        open_.push_back({object, 0});
        return true;
    }
    bool close(char bracket) {
        const Open inner = open_.back();
        open_.pop_back();
        if (open_.empty()) return true; // the file's object
        if (inner.children > 0) {
            key_.lines += '\n';
            key_.lines.append(2 * open_.size(), ' ');
        }
        key_.lines += bracket;
        return valueEnds();
    }

    jsonbounds::Tally tally_;
    std::size_t room_;
    std::vector<Open> open_;
    LoadedKey key_;
    std::string name_;
};

// The stored keys, none when the file is missing; anything that cannot be taken is set aside
// (`setAside` learns where). The file is read in pieces as the parser takes them, never held
// whole beside its lines.
// The read never waits: a pipe under the name is refused at once.
std::map<std::string, LoadedKey, std::less<>> load(const std::string& path, Date now,
                                                   std::optional<std::string>& setAside) {
    if (!fileio::exists(path)) return {};
    // A folder made by hand or by an older version may still be open to others.
    if (const std::string folder = paths::parent(path); !folder.empty()) fileio::createPrivateFolder(folder);
    {
        // A file nested deep or holding millions of small values would cost gigabytes as a
        // document, and a compact one whose indentation alone would take the store past
        // maxFileBytes could never be written back (nor any change to it).
        jsonbounds::Limits limits{DefaultsStore::maxNesting, jsonbounds::maxElements};
        limits.maxIndentation = DefaultsStore::maxFileBytes;
        RegularFileStream file(path, DefaultsStore::maxFileBytes);
        LinesReader reader(limits);
        if (file.opened() && nlohmann::json::sax_parse(static_cast<std::istream&>(file), &reader) &&
            !file.incomplete())
            return std::move(reader.keys);
    }
    setAside = fileio::setAside(path, now, ".damaged");
    return {};
}

// The start of a key's lines, up to its value: "  \"key\": ".
std::string keyLines(const std::string& key) {
    return "  " + nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ": ";
}

} // namespace

// The key's lines of the file: "  \"key\": value", pretty-printed as in the whole file.
// Broken UTF-8 in a stored text becomes U+FFFD rather than an unwritable file.
static DefaultsStore::Prepared prepareFrom(std::string key, const nlohmann::json& value) {
    return DefaultsStore::prepareText(std::move(key), [&](std::string& out) {
        jsonvalues::appendIndented(out, value, 2);
        return jsonvalues::elementsOf(value);
    });
}

DefaultsStore::Prepared::Prepared(Prepared&&) noexcept = default;
DefaultsStore::Prepared& DefaultsStore::Prepared::operator=(Prepared&&) noexcept = default;
DefaultsStore::Prepared::~Prepared() = default;

DefaultsStore::DefaultsStore(std::string path, std::shared_ptr<const Clock> clock, FileWriter writer)
    : path_(std::move(path)), clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      state_(std::make_unique<State>(path_, std::move(writer))) {
    // A save cut short (a kill, a logout) left its partial copy of the file for good.
    fileio::removeLeftoverTemporaries(path_);
    setAsideAtStart_ = load();
}

// Every change made so far is written before the state goes (its destructor).
DefaultsStore::~DefaultsStore() = default;

std::optional<std::string> DefaultsStore::load() {
    std::optional<std::string> setAside;
    State::Entries entries;
    for (auto& [key, loaded] : tarvello::load(path_, clock_->now(), setAside))
        entries[key] = {std::make_shared<const std::string>(std::move(loaded.lines)), loaded.valueAt,
                        loaded.elements};
    state_->take(std::move(entries));
    return setAside;
}

std::string DefaultsStore::defaultPath() {
    return paths::join(paths::xdgConfigHome(), "Tarvello/defaults.json");
}

std::optional<DefaultsStore::Text> DefaultsStore::getText(const std::string& key) const {
    return state_->getText(key);
}

bool DefaultsStore::valueOf(const std::string& key, nlohmann::json& out) const {
    const std::optional<Text> text = getText(key);
    if (!text) return false;
    // Read outside the lock: a large value takes a while.
    out = nlohmann::json::parse(text->value());
    return true;
}

bool DefaultsStore::has(const std::string& key) const {
    return state_->has(key);
}

bool DefaultsStore::get(const std::string& key, nlohmann::json& out) const {
    return valueOf(key, out);
}

std::optional<std::string> DefaultsStore::getString(const std::string& key) const {
    nlohmann::json value;
    if (!valueOf(key, value) || !value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<std::int64_t> DefaultsStore::getInt(const std::string& key) const {
    nlohmann::json value;
    if (!valueOf(key, value)) return std::nullopt;
    return jsonvalues::wholeNumber(value); // a hand-edited "3.0" still counts as 3
}

std::optional<double> DefaultsStore::getDouble(const std::string& key) const {
    nlohmann::json value;
    if (!valueOf(key, value) || !value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<bool> DefaultsStore::getBool(const std::string& key) const {
    nlohmann::json value;
    if (!valueOf(key, value) || !value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::size_t DefaultsStore::storedBytes(const std::string& key) const {
    return state_->storedBytes(key);
}

bool DefaultsStore::fits(const std::string& key, std::size_t valueBytes, std::size_t values) const {
    return state_->fits(key, keyLines(key).size() + valueBytes, values);
}

std::string DefaultsStore::tooLargeMessage() {
    // Translators: A change of the settings (such as an import or a new snippet) was refused
    // because the settings file would become larger than the program reads at start.
    return l10n::tr("Tarvello's settings would grow past 32 MB; this change was not kept.");
}

DefaultsStore::Prepared DefaultsStore::prepare(std::string key, nlohmann::json value) {
    return prepareFrom(std::move(key), value);
}

DefaultsStore::Prepared DefaultsStore::prepareText(std::string key,
                                                   const std::function<std::size_t(std::string&)>& append,
                                                   std::size_t expectedBytes) {
    Prepared prepared;
    std::string lines;
    lines.reserve(expectedBytes);
    lines += keyLines(key);
    prepared.valueAt_ = lines.size();
    prepared.elements_ = append(lines);
    if (lines.capacity() > 2 * lines.size() + 4096) lines.shrink_to_fit();
    // Inside the file's object: one level deeper than the value alone.
    prepared.tooDeep_ = jsonvalues::nestedDeeperThan(lines, maxNesting - 1);
    prepared.lines_ = std::make_shared<const std::string>(std::move(lines));
    prepared.key_ = std::move(key);
    return prepared;
}

std::optional<DefaultsStore::Failure> DefaultsStore::put(const std::string& key,
                                                         const nlohmann::json& value) {
    return state_->putAndWrite(prepareFrom(key, value));
}

std::optional<DefaultsStore::TooLarge> DefaultsStore::put(Prepared prepared, Written written) {
    return state_->put(std::move(prepared), std::move(written));
}

std::optional<DefaultsStore::TooLarge> DefaultsStore::putIfWritten(Prepared prepared, Written written) {
    return state_->put(std::move(prepared), std::move(written), true);
}

void DefaultsStore::putLater(const std::string& key, std::function<Prepared()> encode, Ended ended) {
    state_->putLater(key, std::move(encode), std::move(ended));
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
    state_->flush();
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
    return state_->remove(key);
}

void DefaultsStore::removeAndWriteLater(const std::string& key) {
    state_->removeAndWriteLater(key);
}

void DefaultsStore::reload() {
    flush(); // a change still to be written is part of the file read
    (void)load();
}

} // namespace tarvello
