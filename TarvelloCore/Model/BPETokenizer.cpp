/*
 * Loads a vocabulary and ranked merge rules from JSON, then turns text into token ids. The
 * constructor fills every table or throws, and encoding only reads them. Text is normalised, cut
 * at added tokens, cut again into pieces, and each piece is turned into byte ids that are merged
 * by rank. Output is appended to one vector in text order. Merged pieces are shared between calls
 * and threads through a cache behind a mutex.
 */
#include "Model/BPETokenizer.h"

#include "Model/ByteLevel.h"
#include "Support/FileIO.h"
#include "Support/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <optional>

namespace tarvello {

namespace {

using json = nlohmann::json;

// A published "tokenizer.json" is a few megabytes; a far larger file is not one.
constexpr std::size_t maxFileBytes = 64u << 20;

// Packs two ids into one map key, left in the high half: (1, 2) gives 4294967298. Going through
// the unsigned 32-bit type keeps a sign from spreading into the other half.
std::uint64_t pairKey(std::int32_t left, std::int32_t right) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(left)) << 32) |
           static_cast<std::uint32_t>(right);
}

// An id of the file: an integer in 0 … int32 max. Anything else makes the file unreadable.
std::int32_t idOf(const json& value) {
    // The parser stores non-negative integers as unsigned and negative ones as signed. A number
    // written as 3.0 is a float and falls through to the throw.
    if (value.is_number_unsigned()) {
        // Compared at full width before the cast, so 2147483648 is refused rather than wrapped to
        // a negative id.
        if (value.get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return static_cast<std::int32_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= 0 && v <= std::numeric_limits<std::int32_t>::max()) return static_cast<std::int32_t>(v);
    }
    throw BPETokenizer::Failure::unreadable();
}

// The two sides of one merge rule: ["a", "b"] or "a b" (split at the first space).
std::optional<std::pair<std::string, std::string>> mergePair(const json& rule) {
    if (rule.is_array()) {
        if (rule.size() == 2 && rule[0].is_string() && rule[1].is_string())
            return std::pair{rule[0].get<std::string>(), rule[1].get<std::string>()};
        return std::nullopt;
    }
    if (!rule.is_string()) return std::nullopt;
    const auto& text = rule.get_ref<const std::string&>();
    const std::size_t space = text.find(' ');
    // Both sides must be non-empty. Later spaces stay in the right side: "a b c" gives "a" and "b
    // c".
    if (space == std::string::npos || space == 0 || space + 1 == text.size()) return std::nullopt;
    return std::pair{text.substr(0, space), text.substr(space + 1)};
}

} // namespace

BPETokenizer::BPETokenizer(const std::string& file) {
    // Asking for one byte beyond the limit tells a file of exactly the limit, which passes, from a
    // larger one.
    const std::optional<std::string> contents = fileio::readRegularFileStart(file, maxFileBytes + 1);
    if (!contents || contents->size() > maxFileBytes) throw Failure::unreadable();
    // With exceptions turned off, bad JSON comes back as a discarded value, so the caller sees the
    // same Failure as for other bad files.
    const json root = json::parse(*contents, nullptr, false);
    if (root.is_discarded() || !root.is_object()) throw Failure::unreadable();
    const auto model = root.find("model");
    if (model == root.end() || !model->is_object()) throw Failure::unreadable();
    const auto vocab = model->find("vocab");
    const auto merges = model->find("merges");
    if (vocab == model->end() || !vocab->is_object() || merges == model->end() || !merges->is_array())
        throw Failure::unreadable();

    // Held in 64 bits so that adding one for the vocabulary size cannot overflow when an id is the
    // int32 maximum.
    std::int64_t largest = 0;
    vocab_.reserve(vocab->size());
    for (const auto& [token, id] : vocab->items()) {
        const std::int32_t value = idOf(id);
        vocab_[token] = value;
        largest = std::max<std::int64_t>(largest, value);
    }

    // Needs the filled vocabulary. A byte whose character has no entry is marked -1, and `emit`
    // leaves it out.
    for (unsigned b = 0; b < 256; ++b) {
        const auto it =
            vocab_.find(text::fromCodePoint(bytelevel::characterOf(static_cast<std::uint8_t>(b))));
        byteID_[b] = it == vocab_.end() ? -1 : it->second;
    }

    // Keeps the int32 rank counter below from overflowing.
    if (merges->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw Failure::unreadable();
    merges_.reserve(merges->size());
    std::int32_t rank = 0;
    for (const json& rule : *merges) {
        // The rank is taken before the rule is checked, so a skipped rule still uses up its number
        // and ranks match positions in the list.
        const std::int32_t r = rank++;
        const auto pair = mergePair(rule);
        if (!pair) continue;
        const auto left = vocab_.find(pair->first);
        const auto right = vocab_.find(pair->second);
        const auto joined = vocab_.find(pair->first + pair->second);
        // A merge needs ids for both sides and for the joined text: "a b" is dropped unless "a",
        // "b" and "ab" are all in the vocabulary.
        if (left == vocab_.end() || right == vocab_.end() || joined == vocab_.end()) continue;
        // A pair listed twice takes its later rank.
        merges_[pairKey(left->second, right->second)] = Merge{r, joined->second};
    }

    // A missing list is allowed, and a single entry that is not an object makes the whole list
    // ignored.
    const auto added = root.find("added_tokens");
    std::vector<std::pair<std::string, std::int32_t>> specials;
    if (added != root.end() && added->is_array() &&
        std::all_of(added->begin(), added->end(), [](const json& e) { return e.is_object(); })) {
        for (const json& entry : *added) {
            const auto content = entry.find("content");
            const auto id = entry.find("id");
            if (content == entry.end() || !content->is_string() ||
                content->get_ref<const std::string&>().empty() || id == entry.end() ||
                !id->is_number_integer())
                continue;
            // Incomplete entries were skipped above, but an integer id out of range still throws
            // and rejects the file.
            const std::int32_t value = idOf(*id);
            largest = std::max<std::int64_t>(largest, value);
            const auto lstrip = entry.find("lstrip");
            Added token{text::toUtf32(content->get_ref<const std::string&>()), value,
                        lstrip != entry.end() && lstrip->is_boolean() && lstrip->get<bool>()};
            specials.emplace_back(content->get<std::string>(), value);
            addedByFirst_[token.scalars.front()].push_back(std::move(token));
        }
    }
    // Longest first, so the first match found while encoding is also the longest. The stable sort
    // keeps file order among equal lengths.
    for (auto& [first, tokens] : addedByFirst_)
        std::stable_sort(tokens.begin(), tokens.end(),
                         [](const Added& a, const Added& b) { return a.scalars.size() > b.scalars.size(); });
    vocabSize_ = largest + 1;

    const auto special = [&](std::string_view content, std::int32_t fallback) {
        // Searches only the added tokens, not the vocabulary; the first entry with the text wins.
        for (const auto& [text, id] : specials)
            if (text == content) return id;
        return fallback;
    };
    clsID_ = special("[CLS]", defaultClsID);
    sepID_ = special("[SEP]", defaultSepID);
    padID_ = special("[PAD]", defaultPadID);
    unkID_ = special("[UNK]", defaultUnkID);
}

std::unique_ptr<BPETokenizer> BPETokenizer::inDirectory(const std::string& directory) {
    return std::make_unique<BPETokenizer>(directory + "/tokenizer.json");
}

std::size_t BPETokenizer::cacheSize() const {
    // Other threads may be adding pieces while the size is read.
    std::lock_guard guard(lock_);
    return cache_.size();
}

std::vector<std::int32_t> BPETokenizer::encode(std::string_view text, std::int64_t maxLength) const {
    const std::vector<std::int32_t> body = encodeBody(text);
    // With a limit of 8 and a body of 10 ids, 6 are kept and 8 returned. A limit below 2 leaves no
    // room, yet both framing ids are still returned.
    const std::int64_t room = std::max<std::int64_t>(0, maxLength - 2);
    const auto kept =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(body.size()), room));
    std::vector<std::int32_t> out;
    out.reserve(kept + 2);
    out.push_back(clsID_);
    out.insert(out.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(kept));
    out.push_back(sepID_);
    return out;
}

std::vector<std::int32_t> BPETokenizer::encodeBody(std::string_view text) const {
    std::vector<std::int32_t> out;
    if (text.empty()) return out;
    // Normalising comes first, so "e" with a combining accent and the single accented letter give
    // the same ids. Added tokens are therefore matched against normalised text.
    splitAddedAndMerge(text::toUtf32(text::nfc(text)), out);
    return out;
}

void BPETokenizer::splitAddedAndMerge(const std::u32string& s, std::vector<std::int32_t>& out) const {
    const std::u32string_view all(s);
    const std::size_t n = s.size();
    std::size_t pending = 0;  // start of the text not yet encoded
    std::size_t addedEnd = 0; // end of the last added token
    for (std::size_t i = 0; i < n;) {
        const Added* match = nullptr;
        if (!addedByFirst_.empty()) {
            const auto candidates = addedByFirst_.find(s[i]);
            if (candidates != addedByFirst_.end())
                for (const Added& token : candidates->second)
                    if (all.substr(i, token.scalars.size()) == token.scalars) {
                        match = &token;
                        break;
                    }
        }
        if (match == nullptr) {
            ++i;
            continue;
        }
        std::size_t start = i;
        // An lstrip token swallows the white space before it, back to the last added token.
        if (match->lstrip)
            while (start > addedEnd && pretokenizer::isWhiteSpace(s[start - 1]))
                --start;
        // Text before the token goes out first to keep the order. For "a [X]b" with an lstrip
        // "[X]", `start` moves back from 2 to 1, so "a" is encoded, the space is dropped and "b"
        // waits as pending.
        if (pending < start) pretokenizeAndMerge(all.substr(pending, start - pending), out);
        out.push_back(match->id);
        i += match->scalars.size();
        pending = addedEnd = i;
    }
    if (pending < n) pretokenizeAndMerge(all.substr(pending), out);
}

void BPETokenizer::pretokenizeAndMerge(std::u32string_view slice, std::vector<std::int32_t>& out) const {
    // Pieces are encoded one by one, so no merge reaches across a piece boundary.
    for (std::u32string_view piece : pretokenizer::pieces(slice))
        emit(piece, out);
}

void BPETokenizer::emit(std::u32string_view piece, std::vector<std::int32_t>& out) const {
    // The UTF-8 form serves both as cache key and as the source of the bytes.
    const std::string key = text::fromUtf32(piece);
    {
        std::lock_guard guard(lock_);
        const auto hit = cache_.find(key);
        if (hit != cache_.end()) {
            out.insert(out.end(), hit->second.begin(), hit->second.end());
            return;
        }
    }
    // Merged outside the lock: two threads may compute the same piece, with the same ids.
    std::vector<std::int32_t> ids;
    ids.reserve(key.size());
    for (unsigned char byte : key)
        if (byteID_[byte] >= 0) ids.push_back(byteID_[byte]);
    ids = merge(std::move(ids));
    {
        std::lock_guard guard(lock_);
        // A full cache takes no new pieces and evicts none; the ids are still returned, only
        // computed again next time.
        if (cache_.size() < cacheLimit) cache_[key] = ids;
    }
    out.insert(out.end(), ids.begin(), ids.end());
}

std::vector<std::int32_t> BPETokenizer::merge(std::vector<std::int32_t> ids) const {
    // Each round joins the pair of lowest rank and shortens the list, so the loop ends. If (1, 2)
    // has rank 3 and (2, 3) has rank 1 and yields 6, then 1 2 3 becomes 1 6.
    while (ids.size() >= 2) {
        const Merge* best = nullptr;
        std::uint64_t bestKey = 0;
        for (std::size_t k = 0; k + 1 < ids.size(); ++k) {
            const std::uint64_t key = pairKey(ids[k], ids[k + 1]);
            const auto it = merges_.find(key);
            if (it != merges_.end() && (best == nullptr || it->second.rank < best->rank)) {
                best = &it->second;
                bestKey = key;
            }
        }
        if (best == nullptr) break;
        std::vector<std::int32_t> next;
        next.reserve(ids.size());
        for (std::size_t k = 0; k < ids.size();) {
            // Replaces all occurrences from left to right without overlap: three equal ids whose
            // pair merges become the merged id followed by one single id.
            if (k + 1 < ids.size() && pairKey(ids[k], ids[k + 1]) == bestKey) {
                next.push_back(best->merged);
                k += 2;
            } else {
                next.push_back(ids[k]);
                ++k;
            }
        }
        ids = std::move(next);
    }
    return ids;
}

} // namespace tarvello
