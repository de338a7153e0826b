#pragma once
// Chance comes in through a RandomSource so that random choices have deterministic tests.

#include <cstdint>

namespace tarvello {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::uint64_t next() = 0;
    // An unbiased value in [0, upperBound); 0 when upperBound is 0.
    std::uint64_t uniform(std::uint64_t upperBound);
};

// The operating system's cryptographic random generator.
class SystemRandomSource final : public RandomSource {
public:
    std::uint64_t next() override;
};

// A seeded generator (splitmix64); for tests only.
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() override;

private:
    std::uint64_t state_;
};

} // namespace tarvello
