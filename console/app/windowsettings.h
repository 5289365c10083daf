#pragma once

class QSettings;

namespace zentrana::console {

// The console's own values kept for the user (no window takes its size or place from them).
struct WindowSettings {
    bool autoStartClient = true;
    int status = 0;
    int height = 640;
    int width = 690;
    int left = 50;
    int top = 50;
};

// Defaults for a screen of that width: 690 x 640 when wider than 800 pixels, else 440 x 400.
WindowSettings DefaultWindowSettings(int screenWidth);

// Reads the values ("AutoStartClient" and "Main/Status", "Main/Height", "Main/Width",
// "Main/Left", "Main/Top"), each falling back to its default. A missing AutoStartClient is
// written with its default; when any of the Main values is missing or unreadable, all five are
// written back.
WindowSettings LoadWindowSettings(QSettings& store, int screenWidth);

}  // namespace zentrana::console
