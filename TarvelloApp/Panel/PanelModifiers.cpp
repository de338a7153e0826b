#include "Panel/PanelModifiers.h"

namespace tarvello::PanelModifiers {

PanelModel::ModifierFlags flags(Qt::KeyboardModifiers modifiers) {
    PanelModel::ModifierFlags result = 0;
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) result |= PanelModel::commandFlag;
    if (modifiers & Qt::AltModifier) result |= PanelModel::optionFlag;
    if (modifiers & Qt::ShiftModifier) result |= PanelModel::shiftFlag;
    return result;
}

} // namespace tarvello::PanelModifiers
