#pragma once
// The bytes the allocator holds for the program now: what a test compares with what a cache
// says it keeps. Under AddressSanitizer its own allocator counts them; otherwise the C library's.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TARVELLO_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVELLO_HEAP_FROM_SANITIZER 1
#endif
#endif

#ifdef TARVELLO_HEAP_FROM_SANITIZER
// The sanitizer's own count (every compiler's runtime has it; not every one ships its header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace tarvello::testing {

inline std::size_t heapInUse() {
#ifdef TARVELLO_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace tarvello::testing
