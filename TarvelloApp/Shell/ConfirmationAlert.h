#pragma once
// The modal question asked before an action that cannot be undone.

#include "Actions/SystemConfirmation.h"

namespace tarvello {

class ConfirmationAlert {
public:
    virtual ~ConfirmationAlert() = default;
    // Brings the program to the front and asks with the confirmation's title and detail and
    // the buttons `button` and "Cancel". True only when the user chose `button`. Main thread only.
    virtual bool ask(const SystemCommands::Confirmation& confirmation) = 0;
};

} // namespace tarvello
