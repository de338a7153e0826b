#include "Panel/PanelFocus.h"

namespace tarvello::PanelFocus {

OnLoss onLoss(bool toOwnWindow, std::chrono::milliseconds sinceTaken) {
    return toOwnWindow && sinceTaken < settling ? OnLoss::takeBack : OnLoss::hide;
}

} // namespace tarvello::PanelFocus
