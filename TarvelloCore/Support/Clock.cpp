/*
 * Reads the system's wall clock and returns it as fractional seconds, nanoseconds included.
 */
#include "Support/Clock.h"

#include <time.h>

namespace tarvello {

Date SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return Date(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

} // namespace tarvello
