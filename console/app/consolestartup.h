#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "console/app/consolecontext.h"

class QApplication;

namespace zentrana::console {

// Builds the main window once the console is connected and has read the configuration.
using MainWindowFactory = std::function<std::unique_ptr<QWidget>(ConsoleContext&)>;

// Where the console's service is: fixed, the console has no setting for it.
inline constexpr const char* kServiceHost = "127.0.0.1";
inline constexpr unsigned short kServicePort = 18350;

// The whole start-up, then the event loop until the main window closes. Returns the exit code:
// 0 also when another copy of this user runs (that copy comes to the front instead).
int RunConsole(QApplication& application, const MainWindowFactory& makeMainWindow);

// Shows window at its place in front of the others, restored when it was minimized; a modal
// window open in front of it comes along.
void BringToFront(QWidget* window);

}  // namespace zentrana::console
