#include "Clipboard/ClipHistoryFile.h"

#include "Clipboard/ClipHistoryFileTesting.h"
#include "Support/Calendar.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <istream>
#include <new>
#include <utility>

namespace tarvello::ClipHistoryFile {
namespace {

using Json = nlohmann::json;

std::atomic<bool> outOfMemory{false};

// An internet date-time with whole seconds: "Z" or a numeric offset, no fraction.
std::optional<Date> readDate(const std::string& text) {
    if (text.find('.') != std::string::npos) return std::nullopt;
    return iso8601::parse(text);
}

// Reads the file event by event into the items, building no document: memory stays near
// the size of the texts read, and a file that breaks a rule is dropped at the first event
// that shows it (nesting deeper than maxNesting, more than maxElements values).
class ItemsReader {
  public:
    std::vector<ClipItem> items;
    bool sawItems = false;

    bool null() { return scalar(Scalar::null); }
    bool boolean(bool value) {
        if (!scalar(Scalar::boolean)) return false;
        if (slot_ == Slot::pinned) part_.pinned = value;
        return true;
    }
    bool number_integer(Json::number_integer_t) { return scalar(Scalar::other); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(Scalar::other); }
    bool number_float(Json::number_float_t, const std::string&) { return scalar(Scalar::other); }
    bool binary(Json::binary_t&) { return false; }
    bool string(std::string& value) {
        if (!scalar(Scalar::string)) return false;
        switch (slot_) {
        case Slot::id:
            part_.id = std::move(value);
            break;
        case Slot::text:
            part_.text = std::move(value);
            break;
        case Slot::date:
            part_.date = std::move(value);
            break;
        case Slot::source:
            part_.source = std::move(value);
            break;
        default:
            break;
        }
        return true;
    }

    bool start_object(std::size_t) { return open(Place::object); }
    bool start_array(std::size_t) { return open(Place::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        if (places_.back() == Place::top)
            slot_ = name == "items" ? Slot::items : Slot::other;
        else if (places_.back() == Place::item)
            slot_ = slotOf(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  private:
    enum class Place { top, items, item, ignored, object, array };
    enum class Slot { other, items, id, text, date, source, pinned };
    enum class Scalar { null, boolean, string, other };

    // One item's fields as read so far; a key given twice keeps its last value.
    struct Partial {
        std::optional<std::string> id, text, date, source;
        std::optional<bool> pinned;
    };

    static Slot slotOf(const std::string& name) {
        if (name == "id") return Slot::id;
        if (name == "text") return Slot::text;
        if (name == "date") return Slot::date;
        if (name == "sourceBundle") return Slot::source;
        if (name == "pinned") return Slot::pinned;
        return Slot::other;
    }

    bool counted() { return ++elements_ <= maxElements; }

    // A value that is neither an object nor an array, where the places allow it.
    bool scalar(Scalar kind) {
        if (!counted() || places_.empty()) return false;
        switch (places_.back()) {
        case Place::top:
            return slot_ != Slot::items;
        case Place::items:
            return false;
        case Place::item:
            switch (slot_) {
            case Slot::id:
            case Slot::text:
            case Slot::date:
                return kind == Scalar::string;
            case Slot::pinned:
                if (kind == Scalar::boolean) part_.pinned.emplace();
                return kind == Scalar::boolean;
            case Slot::source:
                if (kind == Scalar::null) part_.source.reset();
                return kind == Scalar::null || kind == Scalar::string;
            default:
                return true;
            }
        default:
            return true;
        }
    }

    bool open(Place kind) {
        if (!counted() || places_.size() >= maxNesting) return false;
        if (places_.empty()) {
            if (kind != Place::object) return false;
            places_.push_back(Place::top);
            return true;
        }
        switch (places_.back()) {
        case Place::top:
            if (slot_ != Slot::items) break;
            if (kind != Place::array) return false;
            // A second "items" takes the place of the first.
            items.clear();
            sawItems = true;
            places_.push_back(Place::items);
            return true;
        case Place::items:
            if (kind != Place::object) return false;
            part_ = Partial{};
            places_.push_back(Place::item);
            return true;
        case Place::item:
            if (slot_ != Slot::other) return false;
            break;
        default:
            break;
        }
        places_.push_back(Place::ignored);
        return true;
    }

    bool close() {
        const Place place = places_.back();
        places_.pop_back();
        if (place == Place::item) return finishItem();
        return true;
    }

    bool finishItem() {
        if (outOfMemory.load()) throw std::bad_alloc();
        if (!part_.id || !part_.text || !part_.date || !part_.pinned) return false;
        const std::optional<Uuid> uuid = Uuid::parse(*part_.id);
        const std::optional<Date> when = readDate(*part_.date);
        if (!uuid || !when) return false;
        items.push_back(
            ClipItem{*uuid, std::move(*part_.text), *when, std::move(part_.source), *part_.pinned});
        return true;
    }

    std::vector<Place> places_;
    Slot slot_ = Slot::other;
    Partial part_;
    std::size_t elements_ = 0;
};

template <class Input> std::optional<std::vector<ClipItem>> readItems(Input&& input) {
    ItemsReader reader;
    if (!Json::sax_parse(std::forward<Input>(input), &reader) || !reader.sawItems) return std::nullopt;
    return std::move(reader.items);
}

// A date the reader takes back: whole seconds of the years 0000 to 9999 in UTC. A date
// beyond them (an item of a hand-made file dated late on 9999-12-31 west of UTC, which is
// the year 10000 in UTC) is written as the nearest one inside.
Date writableDate(Date date) {
    constexpr double first = -62167219200.0; // 0000-01-01T00:00:00Z
    constexpr double last = 253402300799.0;  // 9999-12-31T23:59:59Z
    const double seconds = std::floor(date.secondsSince1970);
    if (!(seconds >= first)) return Date(first);
    return Date(std::min(seconds, last));
}

Json itemObject(const ClipItem& item) {
    Json object = Json::object();
    object["id"] = item.id.text();
    object["text"] = item.text;
    object["date"] = iso8601::format(writableDate(item.date));
    if (item.sourceBundle) object["sourceBundle"] = *item.sourceBundle;
    object["pinned"] = item.pinned;
    return object;
}

std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string encode(const std::vector<ClipItem>& items) {
    Json list = Json::array();
    for (const ClipItem& item : items)
        list.push_back(itemObject(item));
    Json file = Json::object();
    file["items"] = std::move(list);
    return dump(file);
}

std::size_t itemBytes(const ClipItem& item) {
    return dump(itemObject(item)).size() + 1;
}

std::size_t emptyFileBytes() {
    return encode({}).size();
}

std::optional<std::vector<ClipItem>> decode(std::string_view data) {
    return readItems(data);
}

std::optional<std::vector<ClipItem>> read(std::istream& input) {
    return readItems(input);
}

namespace testing {

ScopedOutOfMemory::ScopedOutOfMemory() : previous_(outOfMemory.exchange(true)) {}
ScopedOutOfMemory::~ScopedOutOfMemory() {
    outOfMemory.store(previous_);
}

} // namespace testing

} // namespace tarvello::ClipHistoryFile
