#pragma once

#include <QString>
#include <string>

namespace zentrana::console {

// The window title of the console's message boxes.
QString ApplicationTitle();

// Shown when a console already runs from another account on this machine.
QString OtherAccountWarningText();
// Shown while the service does not answer on the console port.
QString ConnectionWarningText();

// Shown when the service refuses the account (empty when the service named none).
QString RefusedAccountText(const std::string& account);

// Modal warning boxes (warning icon, OK button) with those texts; they return once dismissed.
void ShowOtherAccountWarning();
void ShowConnectionWarning();
void ShowRefusedAccountWarning(const std::string& account);

}  // namespace zentrana::console
