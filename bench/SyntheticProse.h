#pragma once
// Generated prose for the passage benchmarks, shaped like real writing: about half the
// words are function words (which questions never search for), the rest drawn from
// 20,000 content words with a Zipf-like skew, in sentences and paragraphs. The same text
// on every run and machine. Header only: each benchmark is a program of its own.

#include "SyntheticNames.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tarvello::syntheticprose {

inline const std::vector<std::string>& functionWords() {
    static const std::vector<std::string> words = {
        "the",  "of",   "and",   "to",  "a",    "in",  "is",    "that", "for", "it",   "as",
        "was",  "with", "be",    "by",  "on",   "not", "he",    "this", "are", "or",   "his",
        "from", "at",   "which", "but", "have", "an",  "had",   "they", "you", "were", "their",
        "one",  "all",  "we",    "can", "her",  "has", "there", "been", "if",  "more", "when"};
    return words;
}

// Content words, most frequent first.
inline const std::vector<std::string>& contentWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out = {"budget",     "report",  "meeting", "invoice", "contract",
                                        "schedule",   "review",  "project", "travel",  "policy",
                                        "summary",    "quarter", "client",  "design",  "caf\u00E9",
                                        "na\u00EFve", "energy",  "garden",  "market",  "science"};
        syntheticnames::Generator random;
        const std::string letters = "abcdefghijklmnopqrstuvwxyz";
        while (out.size() < 20'000) {
            std::string word;
            const std::size_t length = 4 + random.next(7);
            for (std::size_t i = 0; i < length; ++i)
                word += letters[random.next(letters.size())];
            out.push_back(word);
        }
        return out;
    }();
    return words;
}

// The cumulative weights 1 / (rank + 30) of the content words.
inline const std::vector<double>& contentWeights() {
    static const std::vector<double> cumulative = [] {
        std::vector<double> out;
        double total = 0;
        for (std::size_t rank = 1; rank <= contentWords().size(); ++rank)
            out.push_back(total += 1.0 / (rank + 30.0));
        for (double& w : out)
            w /= total;
        return out;
    }();
    return cumulative;
}

class Writer {
  public:
    explicit Writer(std::size_t seed) {
        for (std::size_t i = 0; i < seed % 997; ++i)
            random_.next(2);
    }

    const std::string& word() {
        if (random_.next(100) < 48) return functionWords()[random_.next(functionWords().size())];
        const double u = static_cast<double>(random_.next(1'000'000)) / 1'000'000.0;
        const auto& cumulative = contentWeights();
        const auto at = std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin();
        return contentWords()[std::min<std::size_t>(static_cast<std::size_t>(at), contentWords().size() - 1)];
    }

    // About `count` words in sentences of 8 to 22 words and paragraphs of 3 to 6 sentences.
    std::string text(std::size_t count) {
        std::string out;
        std::size_t inSentence = 0, sentenceLength = 8 + random_.next(15);
        std::size_t inParagraph = 0, paragraphLength = 3 + random_.next(4);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += ' ';
            out += word();
            if (++inSentence == sentenceLength) {
                out += '.';
                inSentence = 0;
                sentenceLength = 8 + random_.next(15);
                if (++inParagraph == paragraphLength) {
                    out += "\n\n";
                    inParagraph = 0;
                    paragraphLength = 3 + random_.next(4);
                }
            }
        }
        return out;
    }

  private:
    syntheticnames::Generator random_;
};

} // namespace tarvello::syntheticprose
