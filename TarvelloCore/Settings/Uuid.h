#pragma once
// The identifier type now lives in Support; this name stays until its last includer moves.
#include "Support/Uuid.h"
