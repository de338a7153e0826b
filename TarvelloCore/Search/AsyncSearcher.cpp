#include "Search/AsyncSearcher.h"

#include "Support/Text.h"

namespace tarvello::asyncsearch {

bool isInstant(std::string_view previous, std::string_view next) {
    return text::trimSpacesAndTabs(previous).empty() || text::trimSpacesAndTabs(next).empty();
}

} // namespace tarvello::asyncsearch
