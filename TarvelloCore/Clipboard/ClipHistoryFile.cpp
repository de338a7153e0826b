#include "Clipboard/ClipHistoryFile.h"

#include "Clipboard/ClipHistoryFileTesting.h"
#include "Support/Calendar.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <new>
#include <streambuf>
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

// Passes a JSON text on from `source` unchanged, but ends it early, before the parser has read
// it whole, at a number longer than maxNumberBytes: the parser keeps a number's text twice
// while reading it and then converts it, which for a number of hundreds of megabytes costs
// seconds and gigabytes. Strings are followed (with their escapes), so that digits in a text
// never count.
class BoundedNumbers : public std::streambuf {
  public:
    explicit BoundedNumbers(std::streambuf& source) : source_(source) {}
    bool refused() const { return refused_; }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (refused_) return traits_type::eof();
        const std::streamsize read = source_.sgetn(buffer_, sizeof buffer_);
        if (read <= 0) return traits_type::eof();
        const auto count = static_cast<std::size_t>(read);
        std::size_t passed = 0;
        for (; passed < count; ++passed) {
            if (inString_ && !escaped_) {
                // Most of a history is text: skip to its next quote or backslash.
                while (passed < count && buffer_[passed] != '"' && buffer_[passed] != '\\')
                    ++passed;
                if (passed == count) break;
            }
            const char c = buffer_[passed];
            if (inString_) {
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"')
                    inString_ = false;
            } else if (c == '"') {
                inString_ = true;
                numberRun_ = 0;
            } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
                if (++numberRun_ > maxNumberBytes) {
                    refused_ = true;
                    break;
                }
            } else {
                numberRun_ = 0;
            }
        }
        if (passed == 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + passed);
        return traits_type::to_int_type(*gptr());
    }

  private:
    std::streambuf& source_;
    bool inString_ = false;
    bool escaped_ = false;
    std::size_t numberRun_ = 0;
    bool refused_ = false;
    char buffer_[65536];
};

// A text in memory read as a stream, without a copy.
class ViewBuffer : public std::streambuf {
  public:
    explicit ViewBuffer(std::string_view data) {
        char* first = const_cast<char*>(data.data());
        setg(first, first, first + data.size());
    }
};

std::optional<std::vector<ClipItem>> readItems(std::streambuf& source) {
    BoundedNumbers bounded(source);
    std::istream input(&bounded);
    ItemsReader reader;
    if (!Json::sax_parse(input, &reader) || !reader.sawItems || bounded.refused()) return std::nullopt;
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

// Well-formed UTF-8: no stray continuation byte, overlong form, surrogate or code point past
// U+10FFFF, and no sequence cut short.
bool isWellFormed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= size) break;
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (size - i < length) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
        i += length;
    }
    return true;
}

// What a byte of well-formed text becomes inside a JSON string, as nlohmann's writer writes
// it: most bytes stay, quotes and backslashes and the five short control characters take a
// backslash, other control characters are written as \u00xx.
std::string_view escapeOf(unsigned char byte, char (&scratch)[7]) {
    switch (byte) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        break;
    }
    if (byte >= 0x20) return {};
    static constexpr char hex[] = "0123456789abcdef";
    scratch[0] = '\\';
    scratch[1] = 'u';
    scratch[2] = '0';
    scratch[3] = '0';
    scratch[4] = hex[byte >> 4];
    scratch[5] = hex[byte & 0xF];
    return {scratch, 6};
}

bool needsEscape(unsigned char byte) {
    return byte < 0x20 || byte == '"' || byte == '\\';
}

// Text that is not well-formed is written by nlohmann's writer, which replaces the bad bytes;
// the quotes around it are left off.
std::string escapedIllFormed(std::string_view text) {
    const std::string quoted = Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
}

// The bytes of the text written inside a JSON string.
std::size_t escapedBytes(std::string_view text) {
    if (!isWellFormed(text)) return escapedIllFormed(text).size();
    std::size_t bytes = text.size();
    char scratch[7];
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (needsEscape(byte)) bytes += escapeOf(byte, scratch).size() - 1;
    }
    return bytes;
}

// Collects the file's bytes and hands them on in pieces of about a quarter of a megabyte.
class PieceOutput {
  public:
    explicit PieceOutput(const std::function<bool(std::string_view)>& put) : put_(put) {
        buffer_.reserve(pieceBytes + 64);
    }

    bool add(std::string_view bytes) {
        if (!ok_) return false;
        if (buffer_.size() + bytes.size() > pieceBytes && !flush()) return false;
        if (bytes.size() >= pieceBytes) return ok_ = put_(bytes);
        buffer_.append(bytes);
        return true;
    }

    // The text inside a JSON string, escaped as it goes.
    bool addEscaped(std::string_view text) {
        if (!isWellFormed(text)) return add(escapedIllFormed(text));
        char scratch[7];
        std::size_t run = 0; // the start of the bytes that stay as they are
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (!needsEscape(byte) && i - run < pieceBytes) continue;
            if (!add(text.substr(run, i - run))) return false;
            if (needsEscape(byte)) {
                if (!add(escapeOf(byte, scratch))) return false;
                run = i + 1;
            } else {
                run = i;
            }
        }
        return add(text.substr(run));
    }

    bool flush() {
        if (ok_ && !buffer_.empty()) ok_ = put_(buffer_);
        buffer_.clear();
        return ok_;
    }

  private:
    static constexpr std::size_t pieceBytes = 256 * 1024;
    const std::function<bool(std::string_view)>& put_;
    std::string buffer_;
    bool ok_ = true;
};

// One item as nlohmann's writer writes an object: the keys in alphabetical order.
bool writeItem(PieceOutput& out, const ClipItem& item) {
    std::string head = R"({"date":")" + iso8601::format(writableDate(item.date)) + R"(","id":")" +
                       item.id.text() + R"(","pinned":)" + (item.pinned ? "true" : "false");
    if (item.sourceBundle) {
        head += R"(,"sourceBundle":")";
        if (!out.add(head) || !out.addEscaped(*item.sourceBundle)) return false;
        head = "\"";
    }
    head += R"(,"text":")";
    return out.add(head) && out.addEscaped(item.text) && out.add("\"}");
}

constexpr std::string_view fileHead = R"({"items":[)";
constexpr std::string_view fileTail = "]}";

} // namespace

bool write(const std::vector<ClipItem>& items, const std::function<bool(std::string_view)>& put) {
    PieceOutput out(put);
    if (!out.add(fileHead)) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && !out.add(",")) return false;
        if (!writeItem(out, items[i])) return false;
    }
    return out.add(fileTail) && out.flush();
}

std::string encode(const std::vector<ClipItem>& items) {
    std::string data;
    write(items, [&](std::string_view piece) {
        data.append(piece);
        return true;
    });
    return data;
}

std::size_t itemBytes(const ClipItem& item) {
    // {"date":"<20>","id":"<36>","pinned":false,"text":"…"} and the comma after it.
    constexpr std::size_t dateBytes = 20, idBytes = 36;
    std::size_t bytes = std::string_view(R"({"date":"","id":"","pinned":,"text":""})").size() + dateBytes +
                        idBytes + (item.pinned ? 4 : 5) + escapedBytes(item.text) + 1;
    if (item.sourceBundle)
        bytes += std::string_view(R"(,"sourceBundle":"")").size() + escapedBytes(*item.sourceBundle);
    return bytes;
}

std::size_t emptyFileBytes() {
    return fileHead.size() + fileTail.size();
}

std::size_t itemValues(const ClipItem& item) {
    return item.sourceBundle ? 6 : 5;
}

std::optional<std::vector<ClipItem>> decode(std::string_view data) {
    ViewBuffer buffer(data);
    return readItems(buffer);
}

std::optional<std::vector<ClipItem>> read(std::istream& input) {
    if (!input.rdbuf()) return std::nullopt;
    return readItems(*input.rdbuf());
}

namespace testing {

ScopedOutOfMemory::ScopedOutOfMemory() : previous_(outOfMemory.exchange(true)) {}
ScopedOutOfMemory::~ScopedOutOfMemory() {
    outOfMemory.store(previous_);
}

} // namespace testing

} // namespace tarvello::ClipHistoryFile
