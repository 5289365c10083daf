/*
 * Creates the Qt application and hands RunConsole a factory that builds the MainWindow from the
 * start-up context.
 */
#include <QApplication>
#include <memory>

#include "console/app/consolestartup.h"
#include "console/mainwindow/mainwindow.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    return zentrana::console::RunConsole(
        application, [](zentrana::console::ConsoleContext& context) -> std::unique_ptr<QWidget> {
            return std::make_unique<zentrana::console::MainWindow>(context);
        });
}
