#pragma once
// The keys held with Return or a click, as the panel model's modifier flags. On this desktop
// Ctrl is the command key, so Ctrl and Super both mean Command (reveal the file); Alt is Option
// (copy the path) and Shift is Shift (web search). The one mapping of the panel's view and of
// its Qt model.

#include "Panel/PanelModel.h"

#include <Qt>

namespace tarvello::PanelModifiers {

PanelModel::ModifierFlags flags(Qt::KeyboardModifiers modifiers);

} // namespace tarvello::PanelModifiers
