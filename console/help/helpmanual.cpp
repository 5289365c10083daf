/*
 * Finds a manual page on disk and hands it to the desktop's browser. When the page can't be
 * opened, it shows a warning at the parent's corner instead.
 */
#include "console/help/helpmanual.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include "console/app/consolesettings.h"

namespace zentrana::console {
namespace {

void ShowUnableToOpen(QWidget* parent, const std::filesystem::path& path) {
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Warning"),
        QStringLiteral("Unable to open help file: ") + QString::fromStdString(path.string()),
        QMessageBox::Ok, parent);
    if (parent != nullptr) {
        box.move(parent->frameGeometry().topLeft());
    }
    box.exec();
}

}  // namespace

std::filesystem::path HelpPagePath(const std::string& programDir, const std::string& page) {
    // An empty page means the contents page.
    const std::string name = page.empty() ? kHelpContentsPage : page;
    const std::filesystem::path programFolder(programDir);
    const std::filesystem::path places[] = {
        programFolder / "help" / name,
        programFolder / ".." / "share" / "zentrana" / "help" / name,
    };
    for (const std::filesystem::path& place : places) {
        // The error_code overload makes an unreadable place count as absent instead of throwing.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(place, ignored)) {
            return place.lexically_normal();
        }
    }
    // Still returns a path, so that the warning can show where the page was expected.
    return places[0].lexically_normal();
}

bool OpenHelpManual(const ConsoleSettings& settings, const std::string& page, QWidget* parent) {
    const std::filesystem::path path = HelpPagePath(settings.programDir, page);
    std::error_code ignored;
    // Checked again because HelpPagePath returns a path even when neither place holds the page;
    // the && skips openUrl for a missing file.
    const bool opened =
        std::filesystem::is_regular_file(path, ignored) &&
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    if (!opened) {
        ShowUnableToOpen(parent, path);
    }
    return opened;
}

}  // namespace zentrana::console
