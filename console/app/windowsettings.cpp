/*
 * Loads the console's stored values from a QSettings store, starting from defaults sized to the
 * screen width, and repairs the store. A missing AutoStartClient is written alone, while an
 * incomplete Main group is rewritten whole from the merged values before sync.
 */
#include "console/app/windowsettings.h"

#include <QSettings>
#include <QString>
#include <QVariant>
#include <optional>

namespace zentrana::console {

namespace {

constexpr int kWideScreen = 800;

std::optional<int> ReadNumber(const QSettings& store, const QString& key) {
    const QVariant value = store.value(key);
    bool ok = false;
    const int number = value.toInt(&ok);
    // toInt fails on text that is not a number, so a value such as "abc" counts as missing.
    if (!value.isValid() || !ok) {
        return std::nullopt;
    }
    return number;
}

// Reads one value into target; false (target unchanged) when it is missing or no number.
bool ReadInto(const QSettings& store, const QString& key, int& target) {
    const auto number = ReadNumber(store, key);
    if (number) {
        target = *number;
    }
    return number.has_value();
}

void ReadAutoStart(QSettings& store, WindowSettings& values) {
    const QVariant value = store.value(QStringLiteral("AutoStartClient"));
    if (!value.isValid()) {
        store.setValue(QStringLiteral("AutoStartClient"), values.autoStartClient);
        return;
    }
    // A stored value is taken as it converts to a Boolean; once the key exists, no default is
    // applied.
    values.autoStartClient = value.toBool();
}

void WriteMain(QSettings& store, const WindowSettings& values) {
    store.setValue(QStringLiteral("Main/Status"), values.status);
    store.setValue(QStringLiteral("Main/Height"), values.height);
    store.setValue(QStringLiteral("Main/Width"), values.width);
    store.setValue(QStringLiteral("Main/Left"), values.left);
    store.setValue(QStringLiteral("Main/Top"), values.top);
}

}  // namespace

WindowSettings DefaultWindowSettings(int screenWidth) {
    WindowSettings values;
    // A width of exactly 800 still counts as narrow: 800 gives 440 x 400, while 801 keeps 690 x
    // 640.
    if (screenWidth <= kWideScreen) {
        values.height = 400;
        values.width = 440;
    }
    return values;
}

WindowSettings LoadWindowSettings(QSettings& store, int screenWidth) {
    WindowSettings values = DefaultWindowSettings(screenWidth);
    ReadAutoStart(store, values);
    // Each readable value is kept; only the unreadable ones take their defaults.
    bool complete = ReadInto(store, QStringLiteral("Main/Status"), values.status);
    // ReadInto comes first in each line so every key is read even after one fails; with complete
    // first, && would skip the later reads.
    complete = ReadInto(store, QStringLiteral("Main/Height"), values.height) && complete;
    complete = ReadInto(store, QStringLiteral("Main/Width"), values.width) && complete;
    complete = ReadInto(store, QStringLiteral("Main/Left"), values.left) && complete;
    complete = ReadInto(store, QStringLiteral("Main/Top"), values.top) && complete;
    if (!complete) {
        WriteMain(store, values);
    }
    store.sync();
    return values;
}

}  // namespace zentrana::console
