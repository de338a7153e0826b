#pragma once
// The confirmation as a modal message box: the program's windows come to the front first, the
// confirming button is the default, Escape cancels.

#include "Shell/ConfirmationAlert.h"

namespace tarvello {

class QtConfirmationAlert final : public ConfirmationAlert {
public:
    bool ask(const SystemCommands::Confirmation& confirmation) override;
};

} // namespace tarvello
