/*
 * Turns names into lower-case bytes without diacritics, keeps them in parallel columns, and scores
 * them against a query folded the same way, so matching is plain byte comparison. Storing a name
 * marks an earlier row of its id dead and appends a new row; slot_ leads from id to row, and
 * compaction copies the live rows together and renumbers them. The columns may instead be borrowed
 * from an owner; ownLocked then copies them in and builds slot_ before an entry is changed.
 * Readers take whichever columns are current through columnsLocked, under the lock. A search
 * scores ranges of rows in parts and merges their best.
 */
#include "Index/NameIndex.h"

#include "Index/Fnv1a.h"
#include "Index/TopK.h"
#include "Support/Text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace tarvello {

namespace {

bool isAsciiAlnum(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One user-perceived character folded without case and diacritics: canonical
// decomposition, non-spacing marks dropped, full case folding, lower case, NFC.
std::string foldCharacter(const std::string& character) {
    // ICU hands out shared normalizer instances, so they are not freed here. If either cannot be
    // had, the character is only lowered and keeps its diacritics.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text::lower(character);
    icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString::fromUTF8(character), status);
    if (U_FAILURE(status)) return text::lower(character);
    icu::UnicodeString kept;
    // Steps by code point, not by UTF-16 unit: a character outside the basic plane takes two
    // units, and testing half a pair would misread its type.
    for (std::int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        i += U16_LENGTH(c);
    }
    // Runs after the marks are gone: "É" decomposes to "E" plus an accent, loses the accent here
    // and becomes "e". Full folding can also lengthen the text, as "ß" becomes "ss", so offsets in
    // the folded name differ from those in the original.
    kept.foldCase(U_FOLD_CASE_DEFAULT);
    kept.toLower(icu::Locale::getRoot());
    icu::UnicodeString composed = nfc->normalize(kept, status);
    std::string out;
    (U_FAILURE(status) ? kept : composed).toUTF8String(out);
    return out;
}

// Expects folded text, hence no upper case. Bytes from 0x80 up count as word bytes so that a
// multi-byte UTF-8 character is never split; words therefore break only at ASCII bytes.
bool isVocabularyByte(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// The score of a name that begins with the query.
inline double prefixScore(const std::uint8_t* name, std::size_t length, std::size_t queryLength) {
    // The caller has checked that the name begins with the query. For "report", the names "report"
    // and "report.pdf" get 40, while "reports.pdf" and "report.tar.gz" get 15, the latter because
    // a second dot follows.
    if (length == queryLength) return 40;
    // The text plus one extension.
    if (name[queryLength] == '.' &&
        std::memchr(name + queryLength + 1, '.', length - queryLength - 1) == nullptr) {
        return 40;
    }
    return 15;
}

// The match score of one folded name for the folded query (0: no match).
inline double matchScore(const std::uint8_t* name, std::size_t length, std::uint64_t starts,
                         const std::uint8_t* query, std::size_t queryLength, bool startsOnly) {
    // Needs a query of at least one byte and a name no shorter than it, or lastStart below would
    // wrap around. The scores rank a match at the beginning (40 or 15) above one at a word start
    // (9) and one elsewhere (4).
    if (name[0] == query[0] && std::memcmp(name, query, queryLength) == 0) {
        return prefixScore(name, length, queryLength);
    }
    const std::size_t lastStart = length - queryLength;
    if (startsOnly) {
        // Bit 0 is cleared because the beginning of the name was just tested. The remaining bits
        // are taken from the lowest up, so the first one beyond lastStart ends the search: the
        // query no longer fits there or later.
        std::uint64_t rest = starts & ~std::uint64_t{1};
        while (rest != 0) {
            const auto j = static_cast<std::size_t>(std::countr_zero(rest));
            if (j > lastStart) return 0;
            if (name[j] == query[0] && std::memcmp(name + j, query, queryLength) == 0) return 9;
            rest &= rest - 1;
        }
        return 0;
    }
    // A match inside a word is only remembered, since a better one may follow. For "cat" in
    // "concat cat", the match at byte 3 sets 4, and the one at byte 7 begins a word and returns 9.
    double best = 0;
    const std::uint8_t* position = name + 1;
    const std::uint8_t* const last = name + lastStart;
    while (position <= last) {
        const void* found = std::memchr(position, query[0], static_cast<std::size_t>(last - position) + 1);
        if (found == nullptr) break;
        position = static_cast<const std::uint8_t*>(found);
        if (std::memcmp(position, query, queryLength) == 0) {
            const auto j = static_cast<std::size_t>(position - name);
            // Word starts are recorded for the first 64 bytes only, and shifting a 64-bit value by
            // 64 or more is undefined. A match further on therefore scores 4 even where a word
            // begins.
            if (j < 64 && ((starts >> j) & 1) != 0) return 9;
            best = 4;
        }
        ++position;
    }
    return best;
}

#if defined(__SSE2__)
// Bit j set: the name's bytes at j (and j + 1 for queries of two bytes or more)
// equal the query's first bytes, for j < count (count ≤ 64). Reads up to 32 bytes
// past name + count.
inline std::uint64_t candidatePositions(const std::uint8_t* name, std::size_t count,
                                        const std::uint8_t* query, std::size_t queryLength) {
    // Testing two bytes at once leaves far fewer positions to compare in full than the first byte
    // alone. For a one-byte query the second pattern is unused.
    const __m128i first = _mm_set1_epi8(static_cast<char>(query[0]));
    const __m128i second = _mm_set1_epi8(static_cast<char>(queryLength > 1 ? query[1] : 0));
    std::uint64_t mask = 0;
    for (std::size_t chunk = 0; chunk * 16 < count; ++chunk) {
        const auto* at = reinterpret_cast<const __m128i*>(name + chunk * 16);
        __m128i hits = _mm_cmpeq_epi8(_mm_loadu_si128(at), first);
        if (queryLength > 1) {
            const auto* next = reinterpret_cast<const __m128i*>(name + chunk * 16 + 1);
            hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_loadu_si128(next), second));
        }
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits)))
                << (chunk * 16);
    }
    // Whole blocks of 16 are compared, so bits past the last allowed start must be dropped: with
    // count 5 the mask keeps bits 0 to 4 of 16. A count of 64 needs all bits, and shifting by 64
    // would be undefined.
    return count >= 64 ? mask : mask & ((std::uint64_t{1} << count) - 1);
}

// matchScore for a name of at most 64 bytes that is followed by at least 32 more
// bytes of the store: the byte comparisons run 16 at a time, with few branches.
inline double matchScoreShort(const std::uint8_t* name, std::size_t length, std::uint64_t starts,
                              const std::uint8_t* query, std::size_t queryLength, bool startsOnly) {
    // Must give the same scores as matchScore, because the search picks between the two by name
    // length and place in the store. A change to the scoring of one alone would rank equal names
    // differently. With at most 64 bytes in the name, each possible start has its bit in the mask.
    const std::size_t lastStart = length - queryLength;
    std::uint64_t candidates = candidatePositions(name, lastStart + 1, query, queryLength);
    if (candidates == 0) return 0;
    // Two bytes compared already; longer queries compare the rest.
    auto matchesAt = [&](std::size_t j) {
        return queryLength <= 2 || std::memcmp(name + j + 2, query + 2, queryLength - 2) == 0;
    };
    // The beginning is tried first because it outranks the other matches. If the remaining bytes
    // differ there, later positions still get their turn.
    if ((candidates & 1) != 0 && matchesAt(0)) return prefixScore(name, length, queryLength);
    candidates &= ~std::uint64_t{1};
    // With one or two bytes the candidates are already full matches, so a single AND with the word
    // starts decides, with no loop over positions.
    if (startsOnly) return (candidates & starts) != 0 ? 9 : 0; // only for queries of one or two bytes
    double best = 0;
    while (candidates != 0) {
        const auto j = static_cast<std::size_t>(std::countr_zero(candidates));
        if (matchesAt(j)) {
            if (((starts >> j) & 1) != 0) return 9;
            best = 4;
        }
        candidates &= candidates - 1;
    }
    return best;
}
#endif

// The live rows of an index, copied into columns of their own.
struct LiveColumns {
    // Element i of each column after the byte store belongs to the same row, and offsets[i] and
    // lengths[i] delimit its name in bytes.
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint16_t> lengths;
    std::vector<std::int64_t> ids;
    std::vector<std::uint8_t> kinds;
    std::vector<float> mtimes;
    std::vector<std::uint64_t> wordStarts;
};

// The rows of `all` marked alive (`live` of them), their names in a byte store reserved
// for `byteCapacity` bytes.
LiveColumns liveCopy(const NameIndex::Columns& all, const std::uint8_t* alive, std::size_t live,
                     std::size_t byteCapacity) {
    LiveColumns out;
    out.bytes.reserve(byteCapacity);
    out.offsets.reserve(live);
    out.lengths.reserve(live);
    out.ids.reserve(live);
    out.kinds.reserve(live);
    out.mtimes.reserve(live);
    out.wordStarts.reserve(live);
    for (std::size_t row = 0; row < all.rows; ++row) {
        if (!alive[row]) continue;
        // The offset is taken before the name is appended, so it points at the new place. Rows
        // keep their relative order, and the gaps left by dead names close up.
        out.offsets.push_back(static_cast<std::uint32_t>(out.bytes.size()));
        out.bytes.insert(out.bytes.end(), all.bytes + all.offsets[row], all.bytes + all.offsets[row] + all.lengths[row]);
        out.lengths.push_back(all.lengths[row]);
        out.ids.push_back(all.ids[row]);
        out.kinds.push_back(all.kinds[row]);
        out.mtimes.push_back(all.mtimes[row]);
        out.wordStarts.push_back(all.wordStarts[row]);
    }
    return out;
}

// Copies into a new vector and swaps, because shrink_to_fit is only a request. Both buffers exist
// until the swap is done, so memory use rises briefly.
template <class T> void shrinkExactly(std::vector<T>& list) {
    std::vector<T>(list.begin(), list.end()).swap(list);
}

// Tolerates spare room of 1024 elements or a tenth of the size, whichever is larger, so a small
// gain does not cost a full copy. With 50000 elements, a capacity of 54000 stays and one of 60000
// is cut.
template <class T> void trimList(std::vector<T>& list) {
    std::size_t spare = list.capacity() - list.size();
    if (spare > std::max<std::size_t>(1024, list.size() / 10)) shrinkExactly(list);
}

} // namespace

// MARK: - Folding

NameIndex::Folded NameIndex::fold(std::string_view text) {
    Folded out;
    fold(text, out);
    return out;
}

// Names and queries both pass through here, which is what lets the search compare bytes. The old
// contents of out are dropped but its capacity is kept for the next name.
void NameIndex::fold(std::string_view text, Folded& out) {
    out.bytes.clear();
    out.wordStarts = 0;
    // Pure ASCII needs no grapheme splitting or ICU calls, so it takes a direct loop that yields
    // one byte for each input byte.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        out.bytes.reserve(text.size());
        std::uint8_t previous = 0;
        bool previousAlnum = false;
        for (char ch : text) {
            auto c = static_cast<std::uint8_t>(ch);
            bool upper = c >= 'A' && c <= 'Z';
            bool alnum = isAsciiAlnum(c);
            bool begins = false;
            if (upper) {
                // A capital begins a word after a non-alphanumeric or after a lower-case letter,
                // but not after a digit or another capital. "MyFile2 b.TXT" gets bits 0, 2, 8 and
                // 10: "my", "file2", "b" and "txt".
                begins = !previousAlnum || (previous >= 'a' && previous <= 'z');
            } else if (alnum) {
                begins = !previousAlnum;
            }
            // The size before the push is the offset of this byte. Offsets from 64 on have no bit
            // and are left unrecorded.
            if (begins && out.bytes.size() < 64) out.wordStarts |= std::uint64_t{1} << out.bytes.size();
            out.bytes.push_back(upper ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c);
            previous = c;
            previousAlnum = alnum;
        }
        return;
    }

    // The same word rules, applied to whole user-perceived characters, so a letter and its
    // combining accent are judged as one.
    bool previousAlnum = false;
    bool previousLower = false;
    for (const std::string& character : text::graphemes(text)) {
        const bool alnum = text::isLetterOrNumberCharacter(character);
        const bool upper = text::isUpperCharacter(character);
        const bool begins = alnum && (!previousAlnum || (previousLower && upper));
        // The bit stands for an offset in the folded bytes, not in the input. In "É a" the "a" is
        // byte 3 of the UTF-8 input but byte 2 once "É" has become "e".
        if (begins && out.bytes.size() < 64) out.wordStarts |= std::uint64_t{1} << out.bytes.size();
        std::string folded = foldCharacter(character);
        out.bytes.insert(out.bytes.end(), folded.begin(), folded.end());
        previousAlnum = alnum;
        previousLower = text::isLowerCharacter(character);
    }
}

std::string NameIndex::withAlternates(std::string_view name, const std::vector<std::string>& alternateNames) {
    std::string out(name);
    for (const std::string& alternate : alternateNames) {
        // The space also ends the word before it, so an alternate name starting with a letter or
        // digit begins a word and can score as a word start.
        out += ' ';
        out += alternate;
    }
    return out;
}

// All kinds but two share one code. adopt refuses codes above kindApp, so a new code must keep
// kindApp the largest or change that check too.
std::uint8_t NameIndex::kindCode(FileKind kind) {
    switch (kind) {
    case FileKind::app:
        return kindApp;
    case FileKind::folder:
        return kindFolder;
    default:
        return kindOther;
    }
}

// MARK: - Writing

void NameIndex::set(std::int64_t id, std::string_view name, FileKind kind, Date modified,
                    const std::vector<std::string>& alternateNames) {
    // Only an application has alternate names: every other name is stored without a copy.
    if (alternateNames.empty()) {
        WriteLock hold(lock_);
        setLocked(id, name, kind, modified);
        return;
    }
    // Joined before the lock is taken, so readers do not wait for the string to be built.
    const std::string entryName = withAlternates(name, alternateNames);
    WriteLock hold(lock_);
    setLocked(id, entryName, kind, modified);
}

// The caller holds the write lock, which also guards scratch_. A replaced entry is not updated in
// place: its old row dies and the new one goes to the end, so its row number changes.
void NameIndex::setLocked(std::int64_t id, std::string_view name, FileKind kind, Date modified) {
    // Must come first: while columns are borrowed, ids_ is empty and slot_ is not built, so the
    // lookup below would miss an existing entry.
    ownLocked();
    if (slot_.contains(id, ids_)) eraseLocked(id);
    fold(name, scratch_);
    // A length must fit the 16-bit column, whose largest value is 65535. The cut can fall inside a
    // UTF-8 character; vocabulary() skips a word broken that way.
    if (scratch_.bytes.size() > maxNameBytes) scratch_.bytes.resize(maxNameBytes);
    appendLocked(id, scratch_, kindCode(kind), since2001(modified));
}

void NameIndex::appendLocked(std::int64_t id, const Folded& folded, std::uint8_t kind, float mtime) {
    // The layout holds 32-bit offsets and 32-bit row numbers. An entry that does
    // not fit even after dropping the tombstones is not stored.
    auto fits = [&] {
        return bytes_.size() + folded.bytes.size() <= std::numeric_limits<std::uint32_t>::max() &&
               ids_.size() < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    };
    // Compaction is tried only when there are tombstones to drop, since without them it would copy
    // everything and gain nothing.
    if (!fits() && dead_ > 0) compactLocked();
    if (!fits()) return;

    // The row number is the size before the pushes. Each column must grow by exactly one here, as
    // a single row number indexes them all.
    const auto row = static_cast<std::int32_t>(ids_.size());
    offsets_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    bytes_.insert(bytes_.end(), folded.bytes.begin(), folded.bytes.end());
    lengths_.push_back(static_cast<std::uint16_t>(folded.bytes.size()));
    ids_.push_back(id);
    kinds_.push_back(kind);
    mtimes_.push_back(mtime);
    wordStarts_.push_back(folded.wordStarts);
    alive_.push_back(1);
    slot_.insert(id, row, ids_);
    // Replacing an entry raises the count twice, once in eraseLocked and once here. Only equality
    // of two counts carries meaning, not their difference.
    ++changes_;
}

void NameIndex::remove(std::int64_t id) {
    WriteLock hold(lock_);
    removeLocked(id);
}

// One hold of the lock covers the whole list, so a reader sees either none or all of these
// removals.
void NameIndex::remove(const std::vector<std::int64_t>& ids) {
    WriteLock hold(lock_);
    for (std::int64_t id : ids)
        removeLocked(id);
}

// Counts only ids that had an entry. setLocked calls eraseLocked directly, which keeps
// replacements out of removals_.
void NameIndex::removeLocked(std::int64_t id) {
    if (eraseLocked(id)) ++removals_;
}

// The name's bytes and column values stay where they are, and readers skip the row by its alive_
// mark. Only compaction frees the space.
bool NameIndex::eraseLocked(std::int64_t id) {
    ownLocked();
    std::int32_t row = slot_.find(id, ids_);
    if (row < 0) return false;
    slot_.erase(id, ids_);
    ++changes_;
    alive_[static_cast<std::size_t>(row)] = 0;
    ++dead_;
    // Both conditions must hold. With 20000 rows, compaction comes at 5001 dead ones, as 4 * 5001
    // exceeds 20000; with 10000 rows it waits for 4097. This spreads the cost of the copy over
    // many removals.
    if (dead_ > compactionThreshold && ids_.size() < 4 * dead_) compactLocked();
    return true;
}

// The caller holds the write lock. Rows move up into the gaps, so row numbers kept from an earlier
// search no longer point at the same names.
void NameIndex::compactLocked() {
    ownLocked();
    // Reserving the old capacity leaves room for later appends. After the swaps the old buffers
    // belong to live and are freed when it goes out of scope, so both copies exist until the end.
    LiveColumns live = liveCopy(columnsLocked(), alive_.data(), ids_.size() - dead_, bytes_.capacity());
    bytes_.swap(live.bytes);
    offsets_.swap(live.offsets);
    lengths_.swap(live.lengths);
    ids_.swap(live.ids);
    kinds_.swap(live.kinds);
    mtimes_.swap(live.mtimes);
    wordStarts_.swap(live.wordStarts);
    alive_.assign(ids_.size(), 1);
    dead_ = 0;
    // The table still holds the old row numbers and must be rebuilt from the new ids_.
    slot_.clear();
    slot_.reserve(ids_.size(), ids_);
    for (std::size_t row = 0; row < ids_.size(); ++row)
        slot_.insert(ids_[row], static_cast<std::int32_t>(row), ids_);
    // The reserved room is kept only while it is small: 8 MB of names in a 10 MB buffer leaves 2
    // MB spare, more than an eighth, and the buffer is cut.
    if (bytes_.capacity() - bytes_.size() > bytes_.size() / 8) shrinkExactly(bytes_);
}

void NameIndex::removeAll() {
    WriteLock hold(lock_);
    // Read before the owner is released, because borrowed rows count too. Clearing raises each
    // count once, however many rows there were, and an index without rows leaves them unchanged.
    if (columnsLocked().rows > 0) {
        ++changes_;
        ++removals_;
    }
    owner_.reset();
    adopted_ = {};
    // An empty table is the right one for empty columns, so nothing is left to build.
    slotsBuilt_ = true;
    // Swapping with a temporary frees the storage at once, where clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(bytes_);
    std::vector<std::uint32_t>().swap(offsets_);
    std::vector<std::uint16_t>().swap(lengths_);
    std::vector<std::int64_t>().swap(ids_);
    std::vector<std::uint8_t>().swap(kinds_);
    std::vector<float>().swap(mtimes_);
    std::vector<std::uint64_t>().swap(wordStarts_);
    std::vector<std::uint8_t>().swap(alive_);
    slot_.clear();
    dead_ = 0;
}

// The numbers are additions to what is stored, tombstones included. Borrowed columns are copied in
// first, since the own columns are empty until then and the sums would come out too small.
void NameIndex::reserve(std::size_t names, std::size_t nameBytes) {
    WriteLock hold(lock_);
    ownLocked();
    bytes_.reserve(bytes_.size() + nameBytes);
    const std::size_t rows = ids_.size() + names;
    offsets_.reserve(rows);
    lengths_.reserve(rows);
    ids_.reserve(rows);
    kinds_.reserve(rows);
    mtimes_.reserve(rows);
    wordStarts_.reserve(rows);
    alive_.reserve(rows);
    slot_.reserve(rows, ids_);
}

// The list may repeat an id: the later entry replaces the earlier one. Readers wait until the
// whole list is stored.
void NameIndex::load(const std::vector<Entry>& entries) {
    WriteLock hold(lock_);
    for (const Entry& entry : entries)
        setLocked(entry.id, entry.name, entry.kind, entry.modified);
}

// Copies borrowed columns in first, so a call on an adopted index ends its reading in place. The
// id table is left as it is.
void NameIndex::trimToFit() {
    WriteLock hold(lock_);
    ownLocked();
    trimList(bytes_);
    trimList(offsets_);
    trimList(lengths_);
    trimList(ids_);
    trimList(kinds_);
    trimList(mtimes_);
    trimList(wordStarts_);
    trimList(alive_);
}

// MARK: - Columns

NameIndex::Columns NameIndex::columnsLocked() const {
    // owner_ doubles as the sign that the columns are borrowed. The pointers hold only while the
    // caller keeps the lock, since a write may reallocate the vectors or release the owner.
    if (owner_) return adopted_;
    return Columns{bytes_.data(), bytes_.size(), offsets_.data(), lengths_.data(), ids_.data(),
                   kinds_.data(), mtimes_.data(), wordStarts_.data(), ids_.size()};
}

void NameIndex::ownLocked() {
    // Does nothing when the columns are already owned and the table is built, so the writing
    // methods can call it freely, even twice in one change.
    if (owner_) {
        const Columns& c = adopted_;
        bytes_.assign(c.bytes, c.bytes + c.byteCount);
        offsets_.assign(c.offsets, c.offsets + c.rows);
        lengths_.assign(c.lengths, c.lengths + c.rows);
        ids_.assign(c.ids, c.ids + c.rows);
        kinds_.assign(c.kinds, c.kinds + c.rows);
        mtimes_.assign(c.mtimes, c.mtimes + c.rows);
        wordStarts_.assign(c.wordStarts, c.wordStarts + c.rows);
        // Released only after the last copy, because the borrowed memory may go away with its
        // owner.
        adopted_ = {};
        owner_.reset();
    }
    // alive_ was filled when the columns were adopted, so it already matches the copied rows.
    if (!slotsBuilt_) {
        slot_.clear();
        slot_.reserve(ids_.size() - dead_, ids_);
        for (std::size_t row = 0; row < ids_.size(); ++row) {
            if (!alive_[row]) continue;
            // An id stored twice keeps its last row, as setting it again would.
            const std::int32_t earlier = slot_.find(ids_[row], ids_);
            // With the ids 7, 9, 7, row 0 becomes a tombstone, row 2 stays live and dead_ becomes
            // 1.
            if (earlier >= 0) {
                slot_.erase(ids_[row], ids_);
                alive_[static_cast<std::size_t>(earlier)] = 0;
                ++dead_;
            }
            slot_.insert(ids_[row], static_cast<std::int32_t>(row), ids_);
        }
        slotsBuilt_ = true;
    }
}

std::shared_ptr<NameIndex> NameIndex::adopt(const Columns& columns, std::shared_ptr<const void> owner) {
    // An owner is required because a null one would make the index look as if it held its own
    // columns. The limits on bytes and rows are those of the 32-bit offsets and row numbers that
    // later writes use.
    if (!owner || columns.byteCount > std::numeric_limits<std::uint32_t>::max() ||
        columns.rows >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return nullptr;
    // An index without rows may come with null pointers, as nothing is read through them.
    if (columns.rows > 0 && (columns.bytes == nullptr || columns.offsets == nullptr || columns.lengths == nullptr ||
                             columns.ids == nullptr || columns.kinds == nullptr || columns.mtimes == nullptr ||
                             columns.wordStarts == nullptr))
        return nullptr;
    for (std::size_t row = 0; row < columns.rows; ++row) {
        // Added in 64 bits so that the sum cannot wrap. Offset 4294967000 plus length 500 gives
        // 4294967500 and is refused; in 32 bits it would be 204 and could pass.
        const std::uint64_t end = std::uint64_t{columns.offsets[row]} + columns.lengths[row];
        if (end > columns.byteCount || columns.lengths[row] > maxNameBytes || columns.kinds[row] > kindApp)
            return nullptr;
    }
    auto index = std::make_shared<NameIndex>();
    index->adopted_ = columns;
    index->owner_ = std::move(owner);
    index->alive_.assign(columns.rows, 1);
    // Building the table is put off until a change needs it, so an index that is only read never
    // pays for it.
    index->slotsBuilt_ = false;
    return index;
}

void NameIndex::withLiveColumns(const std::function<void(const Columns&)>& use) const {
    // The lock is held while use runs, so use must not call a writing method of this index. The
    // pointers it gets end with the call and must not be kept.
    ReadLock hold(lock_);
    const Columns all = columnsLocked();
    // Without tombstones the current columns are handed over directly, and the cost of a copy is
    // saved.
    if (dead_ == 0) {
        use(all);
        return;
    }
    const LiveColumns live = liveCopy(all, alive_.data(), all.rows - dead_, 0);
    use(Columns{live.bytes.data(), live.bytes.size(), live.offsets.data(), live.lengths.data(), live.ids.data(),
                live.kinds.data(), live.mtimes.data(), live.wordStarts.data(), live.ids.size()});
}

// MARK: - Reading

std::vector<bool> NameIndex::holdAsNamed(const std::vector<std::pair<std::int64_t, std::string>>& entries) const {
    std::vector<bool> held(entries.size(), false);
    ReadLock hold(lock_);
    const Columns columns = columnsLocked();
    std::unordered_map<std::int64_t, std::int32_t> rowOf;
    // -1 stands for an id without a live row. An id asked for twice shares one map entry, but each
    // of its names is still checked separately below.
    for (const auto& entry : entries)
        rowOf.emplace(entry.first, -1);
    if (owner_ || !slotsBuilt_) {
        // Columns read in place have no id table yet: one pass over the ids, the last live row
        // of an id counting, as it would once the table is built.
        for (std::size_t row = 0; row < columns.rows; ++row) {
            // Borrowed rows are all live, so the marks matter only once the columns are owned.
            if (!owner_ && !alive_[row]) continue;
            const auto found = rowOf.find(columns.ids[row]);
            if (found != rowOf.end()) found->second = static_cast<std::int32_t>(row);
        }
    } else {
        for (auto& [id, row] : rowOf)
            row = slot_.find(id, ids_);
    }
    Folded folded;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::int32_t row = rowOf[entries[i].first];
        if (row < 0) continue;
        // Folds and cuts exactly as setLocked does; otherwise a name longer than the limit would
        // never compare equal to its stored form. Kind and time are not compared.
        fold(entries[i].second, folded);
        if (folded.bytes.size() > maxNameBytes) folded.bytes.resize(maxNameBytes);
        const auto at = static_cast<std::size_t>(row);
        const std::uint8_t* stored = columns.bytes + columns.offsets[at];
        held[i] = folded.bytes.size() == columns.lengths[at] &&
                  std::equal(folded.bytes.begin(), folded.bytes.end(), stored);
    }
    return held;
}

std::size_t NameIndex::count() const {
    ReadLock hold(lock_);
    // Correct for borrowed columns as well, since dead_ stays 0 until they are copied in.
    return columnsLocked().rows - dead_;
}

std::uint64_t NameIndex::changeCount() const {
    ReadLock hold(lock_);
    return changes_;
}

std::uint64_t NameIndex::removalCount() const {
    ReadLock hold(lock_);
    return removals_;
}

std::size_t NameIndex::rowCount() const {
    ReadLock hold(lock_);
    return columnsLocked().rows;
}

std::size_t NameIndex::deadCount() const {
    ReadLock hold(lock_);
    return dead_;
}

std::size_t NameIndex::nameBytes() const {
    ReadLock hold(lock_);
    return columnsLocked().byteCount;
}

std::size_t NameIndex::memoryBytes() const {
    ReadLock hold(lock_);
    // Borrowed columns are not counted, as their memory belongs to the owner; for an adopted index
    // the marks in alive_ still are.
    return bytes_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
           lengths_.capacity() * sizeof(std::uint16_t) + ids_.capacity() * sizeof(std::int64_t) +
           kinds_.capacity() + mtimes_.capacity() * sizeof(float) +
           wordStarts_.capacity() * sizeof(std::uint64_t) + alive_.capacity() + slot_.memoryBytes();
}

std::size_t NameIndex::partsFor(std::size_t rows) const {
    // With the default split, 40000 rows divide into 9 parts, cut to 8 on four active processors.
    // Fewer than 4096 rows give 0, which is raised to one part.
    std::size_t maxParts = split_.maxParts > 0 ? split_.maxParts : 2 * activeProcessorCount();
    std::size_t perPart = std::max<std::size_t>(1, split_.rowsPerPart);
    return std::max<std::size_t>(1, std::min(rows / perPart, maxParts));
}

std::vector<NameIndex::Match> NameIndex::search(std::string_view text, int limit, bool singleWord,
                                                bool anywhere, Date now,
                                                const std::unordered_map<std::int64_t, double>& boost,
                                                const Rows* within, Rows* passing) const {
    // Folded before the lock is taken, to keep the hold short.
    const Folded folded = fold(text);
    const std::size_t queryLength = folded.bytes.size();
    if (queryLength == 0 || limit <= 0) return {};
    const std::uint8_t* query = folded.bytes.data();
    const auto k = static_cast<std::size_t>(limit);

    ReadLock hold(lock_);
    if (passing != nullptr) passing->clear();
    const Columns columns = columnsLocked();
    const std::size_t rows = columns.rows;
    if (rows == 0) return {};

    // One or two bytes occur inside a great many names, so they count only where a word begins
    // unless the caller asks for matches anywhere.
    const bool startsOnly = queryLength < 3 && !anywhere;
    const double appBoost = singleWord ? 6.0 : 1.0;
    const float now2001 = since2001(now);
    // The rows to look at: all, or the chosen ones.
    const std::size_t span = within != nullptr ? within->size() : rows;
    const std::uint32_t* const chosen = within != nullptr ? within->data() : nullptr;
    const std::size_t parts = partsFor(span);
    // Each part writes only to its own element, so the parts need no lock among themselves.
    std::vector<std::vector<Match>> partResults(parts);
    std::vector<Rows> partPassing(passing != nullptr ? parts : 0);

    // The columns as plain pointers, so the scan keeps them in registers.
    const std::uint8_t* const store = columns.bytes;
    const std::size_t storeSize = columns.byteCount;
    const std::uint32_t* const offsets = columns.offsets;
    const std::uint16_t* const lengths = columns.lengths;
    const std::int64_t* const ids = columns.ids;
    const std::uint8_t* const kinds = columns.kinds;
    const float* const mtimes = columns.mtimes;
    const std::uint64_t* const wordStarts = columns.wordStarts;
    const std::uint8_t* const alive = alive_.data();

    auto searchPart = [&partResults, &partPassing, &boost, store, storeSize, offsets, lengths, ids, kinds,
                       mtimes, wordStarts, alive, query, queryLength, startsOnly, appBoost, now2001, rows, chosen,
                       span, parts, k](std::size_t part) {
        // Consecutive parts share their boundary, so no row is missed or read twice: 10 rows in 3
        // parts give 0 to 3, 3 to 6 and 6 to 10, each end excluded.
        const std::size_t begin = part * span / parts;
        const std::size_t end = (part + 1) * span / parts;
        TopK top(k);
        double worst = -std::numeric_limits<double>::infinity(); // lowest kept score once full
        Rows* kept = partPassing.empty() ? nullptr : &partPassing[part];
        for (std::size_t at = begin; at < end; ++at) {
            const std::size_t row = chosen != nullptr ? chosen[at] : at;
            // Guards against a chosen row number beyond the columns, which would read past their
            // end.
            if (chosen != nullptr && row >= rows) continue;
            const std::size_t length = lengths[row];
            // The length test must come before the matching, which subtracts the query length from
            // the name length in unsigned arithmetic.
            if (length < queryLength || alive[row] == 0) continue;
            const std::size_t offset = offsets[row];
#if defined(__SSE2__)
            // The block comparison may read 32 bytes past the name, so names near the end of the
            // store, like those over 64 bytes, go to matchScore.
            const double match =
                length <= 64 && offset + length + 32 <= storeSize
                    ? matchScoreShort(store + offset, length, wordStarts[row], query, queryLength, startsOnly)
                    : matchScore(store + offset, length, wordStarts[row], query, queryLength, startsOnly);
#else
            const double match =
                matchScore(store + offset, length, wordStarts[row], query, queryLength, startsOnly);
#endif
            if (match <= 0) continue;
            // Recorded before the score is weighed, so the list holds all matching rows, not just
            // those that make the top k.
            if (kept != nullptr) kept->push_back(static_cast<std::uint32_t>(row));

            const std::int64_t id = ids[row];
            const double kindScore = kindBoost(kinds[row], appBoost);
            double extra = 0;
            if (!boost.empty()) {
                auto it = boost.find(id);
                if (it != boost.end()) extra = it->second;
            }
            // Breaks ties in favour of shorter names; 100 bytes cost 0.1. The 1.5 in the test
            // below is the highest value recency() returns and must follow it if that changes, or
            // rows that belong in the result would be skipped.
            const double lengthPenalty = 0.001 * static_cast<double>(length);
            // Skip the exponential for a row that cannot enter even with full recency.
            if (match + kindScore + 1.5 + extra - lengthPenalty < worst) continue;
            // A folder "reports" changed 30 days ago scores, for "report", 15 + 1 + 0.552 - 0.007,
            // about 16.545.
            top.add({id, match + kindScore + recency(now2001, mtimes[row]) + extra - lengthPenalty});
            // Until k matches are held, any score may enter, so worst stays at minus infinity.
            if (top.size() == top.capacity()) worst = top.worst().score;
        }
        partResults[part] = top.sorted();
    };

    // A single part runs on the calling thread and spares the handover to the pool.
    if (parts == 1) {
        searchPart(0);
    } else {
        ThreadPool::shared().parallelFor(parts, searchPart);
    }
    // Joined in part order, so the rows stay ascending as long as those in within were.
    if (passing != nullptr) {
        for (const Rows& part : partPassing) passing->insert(passing->end(), part.begin(), part.end());
    }

    // The parts' lists are enough: a row beaten by k others in its own part cannot be among the
    // best k overall.
    TopK merged(k);
    for (const auto& list : partResults) {
        for (const Match& match : list)
            merged.add(match);
    }
    return merged.sorted();
}

std::unordered_map<std::string, int> NameIndex::vocabulary(std::optional<std::uint8_t> first) const {
    // Points into the byte store instead of holding a string, so text is copied once for each word
    // returned, not for each occurrence. The offsets hold because the read lock is kept to the
    // end.
    struct Word {
        std::uint32_t offset;
        std::uint32_t length;
        int count;
    };
    ReadLock hold(lock_);
    const Columns columns = columnsLocked();
    std::unordered_map<std::uint64_t, Word> words;
    auto count = [&](std::size_t row, const std::uint8_t* name, std::size_t start, std::size_t wordLength) {
        const std::uint64_t hash = fnv1a::hash64({reinterpret_cast<const char*>(name + start), wordLength});
        // A new word starts at 0 and is raised just below like a known one. The entry keeps the
        // place of the first occurrence.
        auto [it, inserted] = words.try_emplace(
            hash,
            Word{columns.offsets[row] + static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(wordLength), 0});
        ++it->second.count;
    };
    for (std::size_t row = 0; row < columns.rows; ++row) {
        if (!alive_[row]) continue;
        const std::uint8_t* name = columns.bytes + columns.offsets[row];
        const std::size_t length = columns.lengths[row];
        if (first) {
            // Only the words beginning with the byte: find the byte, then check that
            // a word begins there.
            for (std::size_t i = 0; i < length;) {
                const void* found = std::memchr(name + i, *first, length - i);
                if (found == nullptr) break;
                const auto start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - name);
                // Moves past the found byte before the test, so that skipping it still makes
                // progress.
                i = start + 1;
                // For "r" in "ear report", the byte at 2 follows a word byte and is passed over;
                // the one at 4 follows a space and begins "report".
                if (!isVocabularyByte(name[start]) || (start > 0 && isVocabularyByte(name[start - 1]))) continue;
                std::size_t end = start + 1;
                while (end < length && isVocabularyByte(name[end])) ++end;
                // Continues after the word, so the second "r" in "report" is not looked at.
                i = end;
                if (end - start >= 3) count(row, name, start, end - start);
            }
            continue;
        }
        std::size_t i = 0;
        while (i < length) {
            while (i < length && !isVocabularyByte(name[i]))
                ++i;
            const std::size_t start = i;
            while (i < length && isVocabularyByte(name[i]))
                ++i;
            const std::size_t wordLength = i - start;
            // The length is in bytes, so a single character that takes three bytes in UTF-8 is
            // long enough.
            if (wordLength < 3) continue;
            count(row, name, start, wordLength);
        }
    }
    // Bounds the result for very large indexes: beyond 200000 distinct words, those that occur
    // once are left out.
    const bool dropSingles = words.size() > 200000;
    std::unordered_map<std::string, int> out;
    out.reserve(words.size());
    for (const auto& [hash, word] : words) {
        if (dropSingles && word.count == 1) continue;
        std::string text(reinterpret_cast<const char*>(columns.bytes + word.offset), word.length);
        if (!text::isValidUtf8(text)) continue;
        out[text] += word.count;
    }
    return out;
}

} // namespace tarvello
