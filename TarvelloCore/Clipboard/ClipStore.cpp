#include "Clipboard/ClipStore.h"

#include "Clipboard/ClipHistoryFile.h"
#include "Clipboard/SensitiveText.h"
#include "Support/FileIO.h"
#include "Support/Paths.h"
#include "Support/RandomSource.h"
#include "Support/RegularFileStream.h"
#include "Support/Text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tarvello {
namespace {

// ASCII without a carriage return: every byte is a character of its own.
bool isSimpleAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

// Nothing but white space and line breaks; stops at the first other character.
bool isBlank(std::string_view s) {
    for (int32_t i = 0, length = static_cast<int32_t>(s.size()); i < length;) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, length, c);
        if (c < 0 || !text::isWhitespaceOrNewline(static_cast<char32_t>(c))) return false;
    }
    return true;
}

bool isAsciiByte(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// Equality under canonical equivalence. Where the two first differ by an ASCII character on
// both sides (or the end of one of them), they cannot be equivalent: ASCII characters never
// compose with what precedes them, so the composed forms differ there too. Only other
// differences need the composed forms; the new text's form is made once, on first need.
bool sameText(const std::string& stored, std::string_view text, std::optional<std::string>& composedText) {
    const auto [s, t] = std::mismatch(stored.begin(), stored.end(), text.begin(), text.end());
    if (s == stored.end() && t == text.end()) return true;
    if ((s == stored.end() || isAsciiByte(*s)) && (t == text.end() || isAsciiByte(*t))) return false;
    if (!composedText) composedText = text::nfc(text);
    return text::nfc(stored) == *composedText;
}

// UTF-16 code units in a valid UTF-8 text: one per scalar, two above U+FFFF.
std::size_t utf16Length(std::string_view s) {
    std::size_t units = 0;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if ((u & 0xC0) != 0x80) units += u >= 0xF0 ? 2 : 1;
    }
    return units;
}

// A candidate's text prepared for word matching: lower-cased, then canonically composed.
class SearchText {
  public:
    explicit SearchText(const std::string& original)
        : lowered_(text::lower(original)), composed_(text::nfc(lowered_)), simple_(isSimpleAscii(composed_)) {
    }

    const std::string& lowered() const { return lowered_; }

    // The byte offset of the first occurrence of `needle` (NFC) that starts and ends on
    // character boundaries, so "e" is not found inside "ȩ̄" and no emoji is cut in half.
    std::size_t find(const std::string& needle) {
        std::size_t at = composed_.find(needle);
        if (at == std::string::npos || simple_) return at;
        if (boundaries_.empty()) {
            std::size_t offset = 0;
            boundaries_.push_back(0);
            for (const std::string& character : text::graphemes(composed_))
                boundaries_.push_back(offset += character.size());
        }
        for (; at != std::string::npos; at = composed_.find(needle, at + 1)) {
            if (std::binary_search(boundaries_.begin(), boundaries_.end(), at) &&
                std::binary_search(boundaries_.begin(), boundaries_.end(), at + needle.size()))
                return at;
        }
        return std::string::npos;
    }

    // The position of a byte offset of the composed text in UTF-16 code units.
    std::size_t utf16Position(std::size_t byteOffset) const {
        return utf16Length(std::string_view(composed_).substr(0, byteOffset));
    }

  private:
    std::string lowered_;
    std::string composed_;
    bool simple_;
    std::vector<std::size_t> boundaries_; // filled on first need
};

// More than the file's bytes for the item: escaping makes at most six bytes of one (a
// control character as \u00XX), and the keys, id, date and flag take less than 128.
std::size_t boundOfBytes(const ClipItem& item) {
    return 6 * (item.text.size() + item.sourceBundle.value_or(std::string()).size()) + 128;
}

bool isCandidate(const ClipItem& item, ClipKind kind) {
    switch (kind) {
    case ClipKind::all:
        return true;
    case ClipKind::links:
        return item.isLink();
    case ClipKind::text:
        return !item.isLink();
    }
    return true;
}

// A cheap bound of the file's bytes; the exact sizes are worked out only when it says the file
// could be too large.
std::size_t boundOfFile(const std::vector<ClipItem>& items) {
    std::size_t bound = ClipHistoryFile::emptyFileBytes();
    for (const ClipItem& item : items)
        bound += boundOfBytes(item);
    return bound;
}

std::size_t valuesOfFile(const std::vector<ClipItem>& items) {
    std::size_t values = ClipHistoryFile::emptyFileValues;
    for (const ClipItem& item : items)
        values += ClipHistoryFile::itemValues(item);
    return values;
}

} // namespace

RecordOutcome ClipStore::record(std::string_view text, const std::optional<std::string>& sourceBundle,
                                const std::vector<std::string>& pasteboardTypes, Date now,
                                const ClipPolicy& policy, RandomSource& random) {
    if (!policy.enabled) return RecordOutcome::skipped(RecordOutcome::historyOff);
    if (sourceBundle && policy.ignoresBundle(*sourceBundle))
        return RecordOutcome::skipped(RecordOutcome::passwordManager);
    if (ClipPolicy::marksPrivate(pasteboardTypes))
        return RecordOutcome::skipped(RecordOutcome::markedPrivate);
    if (isBlank(text)) return RecordOutcome::skipped(RecordOutcome::empty);
    if (static_cast<std::int64_t>(text.size()) > policy.maxBytesPerItem)
        return RecordOutcome::skipped(RecordOutcome::tooLarge);
    if (policy.skipSensitive && SensitiveText::looksSensitive(text))
        return RecordOutcome::skipped(RecordOutcome::looksSecret);

    std::optional<std::string> composed;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!sameText(it->text, text, composed)) continue;
        ClipItem item = std::move(*it);
        items.erase(it);
        item.date = now;
        items.insert(items.begin(), std::move(item));
        return RecordOutcome::movedToTop();
    }

    ClipItem fresh{Uuid::random(random), std::string(text), now, sourceBundle, false};
    if (!fitsBesidePinned(fresh)) return RecordOutcome::skipped(RecordOutcome::historyFull);
    items.insert(items.begin(), std::move(fresh));
    prune(now, policy);
    keepWithinFile();
    return RecordOutcome::added();
}

std::size_t ClipStore::ItemBytesMemo::bytesOf(const ClipItem& item) {
    const std::optional<std::size_t> sourceSize =
        item.sourceBundle ? std::optional<std::size_t>(item.sourceBundle->size()) : std::nullopt;
    Entry& entry = entries[item.id];
    if (entry.text != item.text.data() || entry.textSize != item.text.size() ||
        entry.sourceSize != sourceSize || entry.pinned != item.pinned || entry.bytes == 0)
        entry = Entry{item.text.data(), item.text.size(), sourceSize, item.pinned,
                      ClipHistoryFile::itemBytes(item)};
    return entry.bytes;
}

void ClipStore::ItemBytesMemo::keepOnly(const std::vector<ClipItem>& items) {
    if (entries.empty()) return;
    std::map<Uuid, Entry> kept;
    for (const ClipItem& item : items)
        if (const auto it = entries.find(item.id); it != entries.end()) kept.insert(*it);
    entries = std::move(kept);
}

// Whether the pinned items and the new one fit in the file, by bytes and by values.
bool ClipStore::fitsBesidePinned(const ClipItem& fresh) {
    std::size_t values = ClipHistoryFile::emptyFileValues + ClipHistoryFile::itemValues(fresh);
    for (const ClipItem& item : items)
        if (item.pinned) values += ClipHistoryFile::itemValues(item);
    if (values > valueLimit) return false;
    if (boundOfFile(items) + boundOfBytes(fresh) <= fileLimit) return true;
    std::size_t bytes = ClipHistoryFile::emptyFileBytes() + ClipHistoryFile::itemBytes(fresh);
    for (const ClipItem& item : items)
        if (item.pinned) bytes += bytesMemo_.bytesOf(item);
    return bytes <= fileLimit;
}

// Drops the oldest unpinned items until the history fits in its file, by bytes and by values.
void ClipStore::keepWithinFile() {
    std::size_t values = valuesOfFile(items);
    const bool boundFits = boundOfFile(items) <= fileLimit;
    if (boundFits && values <= valueLimit) {
        bytesMemo_.keepOnly(items);
        return;
    }
    // Within the bound the bytes cannot be too many, whatever is dropped for the values.
    std::vector<std::size_t> sizes;
    sizes.reserve(items.size());
    std::size_t bytes = ClipHistoryFile::emptyFileBytes();
    for (const ClipItem& item : items)
        bytes += sizes.emplace_back(boundFits ? boundOfBytes(item) : bytesMemo_.bytesOf(item));
    // The oldest unpinned items go first; the newest item (at the top) stays.
    std::vector<bool> dropped(items.size(), false);
    for (std::size_t i = items.size(); i-- > 1 && (bytes > fileLimit || values > valueLimit);) {
        if (items[i].pinned) continue;
        dropped[i] = true;
        bytes -= sizes[i];
        values -= ClipHistoryFile::itemValues(items[i]);
    }
    std::size_t position = 0;
    std::erase_if(items, [&](const ClipItem&) { return dropped[position++]; });
    bytesMemo_.keepOnly(items);
}

void ClipStore::prune(Date now, const ClipPolicy& policy) {
    const Date cutoff = now.adding(static_cast<double>(policy.maxAgeDays) * -86400.0);
    std::int64_t unpinned = 0;
    std::erase_if(items, [&](const ClipItem& item) {
        if (item.pinned) return false;
        if (item.date < cutoff) return true;
        return ++unpinned > policy.maxItems;
    });
}

void ClipStore::clear(bool includingPinned) {
    if (includingPinned)
        items.clear();
    else
        std::erase_if(items, [](const ClipItem& item) { return !item.pinned; });
}

std::vector<ClipItem> ClipStore::search(std::string_view query, ClipKind kind, std::size_t limit) const {
    std::vector<ClipItem> found;
    if (limit == 0) return found;
    std::vector<std::string> words = text::splitOnWhitespace(text::lower(query));
    for (std::string& word : words)
        word = text::nfc(word);

    if (words.empty()) {
        for (const bool pinnedPass : {true, false}) {
            for (const ClipItem& item : items) {
                if (item.pinned != pinnedPass || !isCandidate(item, kind)) continue;
                found.push_back(item);
                if (found.size() == limit) return found;
            }
        }
        return found;
    }

    std::vector<std::pair<double, const ClipItem*>> scored;
    for (const ClipItem& item : items) {
        if (!isCandidate(item, kind)) continue;
        SearchText candidate(item.text);
        std::size_t firstAt = std::string::npos;
        bool all = true;
        for (std::size_t w = 0; w < words.size() && all; ++w) {
            const std::size_t at = candidate.find(words[w]);
            if (w == 0) firstAt = at;
            all = at != std::string::npos;
        }
        if (!all) continue;
        const double score = (item.pinned ? 50.0 : 0.0) -
                             0.01 * static_cast<double>(candidate.utf16Position(firstAt)) -
                             0.001 * static_cast<double>(text::graphemeCount(candidate.lowered())) +
                             item.date.secondsSince1970 / 1e10;
        scored.emplace_back(score, &item);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < scored.size() && i < limit; ++i)
        found.push_back(*scored[i].second);
    return found;
}

void ClipStore::setPinned(const Uuid& id, bool pinned) {
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const ClipItem& item) { return item.id == id; });
    if (it != items.end()) it->pinned = pinned;
}

void ClipStore::remove(const Uuid& id) {
    std::erase_if(items, [&](const ClipItem& item) { return item.id == id; });
}

void ClipStore::catchUpWith(const ClipStore& source) {
    // Where the first item of each id is; taken items are marked as such.
    constexpr std::size_t taken = static_cast<std::size_t>(-1);
    std::map<Uuid, std::size_t> held;
    for (std::size_t i = 0; i < items.size(); ++i)
        held.emplace(items[i].id, i);
    std::vector<ClipItem> next;
    next.reserve(source.items.size());
    for (const ClipItem& wanted : source.items) {
        const auto it = held.find(wanted.id);
        if (it != held.end() && it->second != taken && items[it->second].text == wanted.text) {
            ClipItem& item = items[it->second];
            it->second = taken;
            item.date = wanted.date;
            item.sourceBundle = wanted.sourceBundle;
            item.pinned = wanted.pinned;
            next.push_back(std::move(item));
        } else {
            next.push_back(wanted);
        }
    }
    items = std::move(next);
    fileLimit = source.fileLimit;
    valueLimit = source.valueLimit;
}

namespace {

// The items of the history file, or nothing when it cannot be read whole, for whatever cause:
// not a regular file, larger than maxFileBytes, a read error, a file the reader refuses, or
// the program running out of memory on the way.
std::optional<std::vector<ClipItem>> readHistory(const std::string& path) {
    try {
        // Read piece by piece and without waiting, so neither a huge file nor a pipe under
        // the name stalls the start.
        RegularFileStream file(path, ClipStore::maxFileBytes);
        if (!file.opened()) return std::nullopt;
        std::optional<std::vector<ClipItem>> items = ClipHistoryFile::read(file);
        if (file.incomplete()) return std::nullopt;
        return items;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

ClipStore ClipStore::load(const std::string& path, Date now, std::optional<std::string>* setAside) {
    // Missing is the normal first start.
    if (!fileio::exists(path)) return {};
    std::optional<std::vector<ClipItem>> items = readHistory(path);
    if (!items) {
        // Set aside rather than silently replaced by the next save.
        std::optional<std::string> moved = fileio::setAside(path, now, setAsideSuffix);
        if (setAside) *setAside = std::move(moved);
        return {};
    }
    ClipStore store;
    store.items = std::move(*items);
    return store;
}

void ClipStore::write(const std::string& path, const ClipPolicy& policy) const {
    if (policy.memoryOnly) return;
    const std::string folder = paths::parent(path);
    if (!folder.empty()) {
        if (std::optional<std::string> error = fileio::createFolders(folder)) throw WriteError(*error);
    }
    // A larger file would be set aside by the next load, and every item with it.
    if (valuesOfFile(items) > valueLimit)
        throw WriteError("the clipboard history holds more items than its file may");
    std::size_t bytes = 0;
    bool tooLarge = false;
    const std::optional<std::string> error = fileio::writeAtomicallyInPieces(
        path,
        [&](const fileio::PieceWriter& put) {
            return ClipHistoryFile::write(items, [&](std::string_view piece) {
                bytes += piece.size();
                if (bytes > fileLimit) {
                    tooLarge = true;
                    return false;
                }
                return put(piece);
            });
        },
        0600);
    if (tooLarge) throw WriteError("the clipboard history is larger than its file may be");
    if (error) throw WriteError(*error);
}

} // namespace tarvello
