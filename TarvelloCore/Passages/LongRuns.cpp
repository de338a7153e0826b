#include "Passages/LongRuns.h"

#include "Support/Text.h"
#include "Support/Utf8Prefix.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

namespace tarvello::LongRuns {
namespace {

bool isSentenceTerminal(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_S_TERM) != 0;
}

// Closing quotes and brackets, which belong to the sentence before them ("。」", "?)").
bool isCloser(char32_t c) {
    if (c == U'"' || c == U'\'') return true;
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    return type == U_END_PUNCTUATION || type == U_FINAL_PUNCTUATION;
}

bool isAsciiLetterOrDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The grapheme cluster boundaries of a run, front to back, in one pass. ASCII without
// white space (all a run can hold of it) has one at every byte; where the iterator cannot
// be had, every character is taken as a cluster of its own.
class Clusters {
  public:
    explicit Clusters(std::string_view run) : run_(run) {
        if (isAscii(run)) return;
        UErrorCode status = U_ZERO_ERROR;
        text_ = utext_openUTF8(nullptr, run.data(), static_cast<int64_t>(run.size()), &status);
        if (U_FAILURE(status)) {
            text_ = nullptr;
            return;
        }
        iterator_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (iterator_) iterator_->setText(text_, status);
        if (U_FAILURE(status)) iterator_.reset();
    }
    ~Clusters() {
        iterator_.reset();
        if (text_ != nullptr) utext_close(text_);
    }
    Clusters(const Clusters&) = delete;
    Clusters& operator=(const Clusters&) = delete;

    // The next boundary, starting from the run's start; the run's size at its end.
    std::size_t next() {
        if (!iterator_) {
            if (at_ < run_.size()) text::decodeAt(run_, at_);
            return at_;
        }
        const std::int32_t boundary = iterator_->next();
        at_ = boundary == icu::BreakIterator::DONE ? run_.size() : static_cast<std::size_t>(boundary);
        return at_;
    }

  private:
    std::string_view run_;
    std::size_t at_ = 0;
    UText* text_ = nullptr;
    std::unique_ptr<icu::BreakIterator> iterator_;
};

} // namespace

std::vector<std::size_t> pieceEnds(std::string_view run, std::size_t maxBytes) {
    if (run.size() <= maxBytes) return {run.size()};
    std::vector<std::size_t> ends;
    Clusters clusters(run);
    std::size_t pieceStart = 0;
    // The last cluster boundary and the last sentence end seen; only those after the
    // piece's start count.
    std::size_t lastBoundary = 0;
    std::size_t lastSentenceEnd = 0;
    // Whether the characters before this cluster are sentence punctuation, perhaps with
    // closers after it; and whether that punctuation was ASCII.
    bool afterTerminal = false;
    bool asciiTerminal = false;
    for (std::size_t at = 0; at < run.size();) {
        std::size_t afterFirst = at;
        const char32_t first = text::decodeAt(run, afterFirst);
        const bool terminal = isSentenceTerminal(first);
        const bool closer = !terminal && isCloser(first);
        if (afterTerminal && !terminal && !closer && !(asciiTerminal && isAsciiLetterOrDigit(first)))
            lastSentenceEnd = at;
        lastBoundary = at;
        const std::size_t next = clusters.next();
        // Everything up to `at` fits the piece; while the cluster that ends at `next` does
        // not, the piece ends before it.
        while (next - pieceStart > maxBytes) {
            std::size_t cut = lastSentenceEnd > pieceStart ? lastSentenceEnd : lastBoundary;
            if (cut <= pieceStart) // inside one cluster longer than the bound
                cut = pieceStart + text::bytePrefix(run.substr(pieceStart), maxBytes).size();
            ends.push_back(cut);
            pieceStart = cut;
        }
        if (terminal) {
            afterTerminal = true;
            asciiTerminal = first < 0x80;
        } else if (!closer) {
            afterTerminal = false;
        }
        at = next;
    }
    ends.push_back(run.size());
    return ends;
}

} // namespace tarvello::LongRuns
