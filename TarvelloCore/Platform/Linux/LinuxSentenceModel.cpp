#include "Meaning/SentenceModel.h"

namespace tarvello {

// Linux offers no system sentence embedding, so whole-file meaning search is not
// available here. Another model's vectors must never stand in under the system model's
// identifier, so there is nothing to fall back on.
std::shared_ptr<const SentenceModel> systemSentenceModel() { return nullptr; }

} // namespace tarvello
