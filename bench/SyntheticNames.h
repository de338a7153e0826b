#pragma once
// Pieces the benchmarks share to make file names shaped like those on a real disk:
// a fixed-seed generator (the same names on every run and machine), capitalised
// words and zero-padded numbers. Header only: each benchmark is a program of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvello::syntheticnames {

// A linear congruential generator with a fixed start.
class Generator {
  public:
    std::size_t next(std::size_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>(state_ >> 33) % bound;
    }
    template <class T> const T& pick(const std::vector<T>& list) { return list[next(list.size())]; }

  private:
    std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

// The word with an ASCII first letter in upper case.
inline std::string capitalised(std::string word) {
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// The number in decimal, padded with zeros on the left to `width` digits.
inline std::string digits(std::size_t n, int width) {
    std::string out = std::to_string(n);
    while (static_cast<int>(out.size()) < width)
        out.insert(out.begin(), '0');
    return out;
}

} // namespace tarvello::syntheticnames
