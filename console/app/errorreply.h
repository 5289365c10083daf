#pragma once

#include <string>

#include "console/client/replyreader.h"

class QWidget;

namespace zentrana::console {

// When status is "E": a modal warning "Error: " + code + " - " + message with an OK button,
// its top-left corner at (x, y). Otherwise nothing.
void ShowErrorReply(QWidget* parent, const std::string& status, const std::string& code,
                    const std::string& message, int x, int y);

// Shows the reply's error at parent's top-left corner and returns true when the reply is the
// expected one and carries an error; false (nothing shown) otherwise.
bool ShowIfErrorReply(QWidget* parent, const Reply& reply);

}  // namespace zentrana::console
