#pragma once
// Lowers the scheduling priority of the calling thread to a queue's priority.

#include "Support/Concurrency.h"

namespace tarvello {

// Only ever lowers: a thread never gains priority over the one that created it.
void applyThreadPriority(QueuePriority priority);

} // namespace tarvello
