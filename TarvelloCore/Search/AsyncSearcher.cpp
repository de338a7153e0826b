#include "Search/AsyncSearcher.h"

#include "Support/Text.h"

namespace tarvello::asyncsearch {

bool isInstant(std::string_view /*previous*/, std::string_view next) {
    // Only a blank query runs on the calling thread. The first character typed into an
    // empty field searches in the background like every other one: run on the main
    // thread, its job would wait for the reader lock that an older search may still hold.
    return text::trimSpacesAndTabs(next).empty();
}

} // namespace tarvello::asyncsearch
