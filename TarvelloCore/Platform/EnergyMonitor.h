#pragma once
// Reads the machine's power and thermal state. Each call reads the system afresh;
// it never fails: what cannot be read keeps its default (not on battery, 100
// percent, no power saving, nominal temperature).

#include "Indexing/EnergyState.h"

#include <memory>

namespace tarvello {

class EnergyMonitor {
  public:
    virtual ~EnergyMonitor() = default;
    // The state of this moment. Safe to call from several threads at once.
    virtual EnergyState current() const = 0;

    // The running system's.
    static std::unique_ptr<EnergyMonitor> system();
};

} // namespace tarvello
