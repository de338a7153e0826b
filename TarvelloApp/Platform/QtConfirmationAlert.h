#pragma once
// The confirmation as a modal message box: the program's windows come to the front first;
// "Cancel" is the default button, so Return and Escape cancel and the action needs a click.

#include "Shell/ConfirmationAlert.h"

namespace tarvello {

class QtConfirmationAlert final : public ConfirmationAlert {
  public:
    bool ask(const SystemCommands::Confirmation& confirmation) override;
};

} // namespace tarvello
