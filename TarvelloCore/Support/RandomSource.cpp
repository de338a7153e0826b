#include "Support/RandomSource.h"

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>

namespace tarvello {

std::uint64_t RandomSource::uniform(std::uint64_t upperBound) {
    if (upperBound == 0) return 0;
    // Reject the low values that would make some results more likely than others.
    const std::uint64_t threshold = (0 - upperBound) % upperBound;
    for (;;) {
        std::uint64_t value = next();
        if (value >= threshold) return value % upperBound;
    }
}

std::uint64_t SystemRandomSource::next() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        ssize_t n = getrandom(bytes + filled, sizeof value - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no randomness at all: never hand out predictable values
        }
        filled += static_cast<std::size_t>(n);
    }
    return value;
}

std::uint64_t SeededRandomSource::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace tarvello
