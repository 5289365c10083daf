#pragma once

#include <filesystem>
#include <string>

class QWidget;

namespace zentrana::console {

struct ConsoleSettings;

// The first page of the manual, and the page the Introduction window's link opens.
inline constexpr const char* kHelpContentsPage = "index.html";
inline constexpr const char* kHelpGettingStartedPage = "getting-started.html";

// Where the manual's page lies: the "help" folder beside the program (a build tree), else
// share/zentrana/help beside the program's bin folder (an installed console). Returns the
// first place tried when neither holds the page.
std::filesystem::path HelpPagePath(const std::string& programDir, const std::string& page);

// Opens a page of the HTML manual (the contents when page is empty) in the desktop's browser.
// When that fails it shows the warning "Unable to open help file: " with the page's full path,
// with its top-left corner at parent's (when parent is given), and returns false.
bool OpenHelpManual(const ConsoleSettings& settings, const std::string& page = {},
                    QWidget* parent = nullptr);

}  // namespace zentrana::console
