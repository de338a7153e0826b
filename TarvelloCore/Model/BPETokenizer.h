#pragma once
// Byte-level BPE as the GPT-2 family does it, read from a Hugging Face
// "tokenizer.json": NFC, added tokens split out first, a fixed pre-tokenisation,
// the byte-to-character map, then greedy merging by rank. Immutable after loading
// except for a bounded cache of merged pieces, which has its own lock, so any
// number of threads may encode at once.

#include "Model/PreTokenizer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvello {

class BPETokenizer {
  public:
    class Failure : public std::runtime_error {
      public:
        enum class Kind { missingPiece, unreadable };
        static Failure missingPiece(const std::string& text) { return Failure(Kind::missingPiece, text); }
        static Failure unreadable() { return Failure(Kind::unreadable, {}); }
        Kind kind() const { return kind_; }
        const std::string& text() const { return text_; }

      private:
        Failure(Kind kind, const std::string& text)
            : std::runtime_error(kind == Kind::unreadable ? "unreadable tokenizer" : "missing piece " + text),
              kind_(kind), text_(text) {}
        Kind kind_;
        std::string text_;
    };

    struct Added {
        std::u32string scalars;
        std::int32_t id = 0;
        bool lstrip = false;
    };

    using Cls = pretokenizer::Cls;
    static Cls cls(char32_t c) { return pretokenizer::cls(c); }

    // The ids used when "tokenizer.json" names no such added token.
    static constexpr std::int32_t defaultClsID = 50281;
    static constexpr std::int32_t defaultSepID = 50282;
    static constexpr std::int32_t defaultPadID = 50283;
    static constexpr std::int32_t defaultUnkID = 50280;
    // The piece cache never holds more entries than this.
    static constexpr std::size_t cacheLimit = 200'000;

    // Loads a "tokenizer.json" file; throws Failure::unreadable for every reason.
    explicit BPETokenizer(const std::string& file);
    // The same for the "tokenizer.json" inside a folder.
    static std::unique_ptr<BPETokenizer> inDirectory(const std::string& directory);
    BPETokenizer(const BPETokenizer&) = delete;
    BPETokenizer& operator=(const BPETokenizer&) = delete;

    // "[CLS]", the body's first maxLength − 2 ids, "[SEP]": never longer than maxLength
    // when it is at least 2.
    std::vector<std::int32_t> encode(std::string_view text, std::int64_t maxLength) const;
    // The ids of the text alone, without framing or limit.
    std::vector<std::int32_t> encodeBody(std::string_view text) const;

    std::int32_t clsID() const { return clsID_; }
    std::int32_t sepID() const { return sepID_; }
    std::int32_t padID() const { return padID_; }
    std::int32_t unkID() const { return unkID_; }
    // One more than the largest id of the vocabulary and the added tokens.
    std::int64_t vocabSize() const { return vocabSize_; }
    std::size_t cacheSize() const;

  private:
    struct Merge {
        std::int32_t rank = 0;
        std::int32_t merged = 0;
    };

    void splitAddedAndMerge(const std::u32string& s, std::vector<std::int32_t>& out) const;
    void pretokenizeAndMerge(std::u32string_view slice, std::vector<std::int32_t>& out) const;
    void emit(std::u32string_view piece, std::vector<std::int32_t>& out) const;
    std::vector<std::int32_t> merge(std::vector<std::int32_t> ids) const;

    std::int32_t clsID_ = defaultClsID;
    std::int32_t sepID_ = defaultSepID;
    std::int32_t padID_ = defaultPadID;
    std::int32_t unkID_ = defaultUnkID;
    std::int64_t vocabSize_ = 0;
    std::unordered_map<std::string, std::int32_t> vocab_;
    std::array<std::int32_t, 256> byteID_{};
    std::unordered_map<std::uint64_t, Merge> merges_;
    std::unordered_map<char32_t, std::vector<Added>> addedByFirst_;
    mutable std::mutex lock_; // guards cache_
    mutable std::unordered_map<std::string, std::vector<std::int32_t>> cache_;
};

} // namespace tarvello
