#pragma once
// A source of related words for widening a question: up to a given number of
// neighbours of a word by the cosine distance of their word vectors, closest first.
// Linux has no system word-vector model, so the program's source is `NoWordNeighbours`
// and question expansion never happens; tests hand in a table of their own.

#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

class WordNeighbours {
  public:
    struct Neighbour {
        std::string word;
        double distance = 0; // cosine distance, 0 for the same direction
    };

    virtual ~WordNeighbours() = default;
    // Whether the source has a word model at all; without one nothing is expanded.
    virtual bool isAvailable() const = 0;
    // At most `count` neighbours of the word, closest first.
    virtual std::vector<Neighbour> neighbours(std::string_view word, int count) const = 0;
};

class NoWordNeighbours final : public WordNeighbours {
  public:
    bool isAvailable() const override { return false; }
    std::vector<Neighbour> neighbours(std::string_view, int) const override { return {}; }
};

} // namespace tarvello
