#pragma once

#include <string_view>

class QWidget;

namespace zentrana::console {

// A warning box (warning icon, OK) with its top-left corner at the issuing window's.
void ShowWarning(QWidget* issuer, std::string_view text);

// A confirmation box (warning icon, OK and Cancel) placed like a warning; true only for OK.
bool Confirm(QWidget* issuer, std::string_view text);

}  // namespace zentrana::console
