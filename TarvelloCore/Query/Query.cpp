#include "Query/Query.h"

namespace tarvello {

bool Query::isEmpty() const {
    // Exclusions, the raw text, the kind word and the flags alone ask for nothing.
    return terms.empty() && !kind && extensions.empty() && !folder && !modifiedAfter && !modifiedBefore &&
           !minSize && !maxSize;
}

} // namespace tarvello
