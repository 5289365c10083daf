// The console's window values kept for the user.
#include "console/app/windowsettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace zentrana::console::test {

// Each test deletes Zentrana.conf first, because all the tests share one temporary folder.
class WindowSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void firstStartWritesEveryDefaultForTheScreen_data();
    void firstStartWritesEveryDefaultForTheScreen();
    void missingValueIsWrittenBackAndTheOthersStay();
    void unreadableValueTakesItsDefaultAndTheOthersStay();
    void storedAutoStartIsKept();

  private:
    QTemporaryDir folder_;
    // The single store file inside folder_ that every test reads and writes.
    QString StorePath() const { return folder_.filePath(QStringLiteral("Zentrana.conf")); }
};

// Default width and height depend on the screen width: 1024 gives 690 by 640, and 800 gives 440 by
// 400.
void WindowSettingsTest::firstStartWritesEveryDefaultForTheScreen_data() {
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("wide screen") << 1024 << 690 << 640;
    QTest::newRow("800 pixels") << 800 << 440 << 400;
}

// The inner block destroys the QSettings, which writes it to disk, before a second QSettings reads
// the file back.
void WindowSettingsTest::firstStartWritesEveryDefaultForTheScreen() {
    QFETCH(int, screenWidth);
    QFile::remove(StorePath());
    {
        QSettings store(StorePath(), QSettings::IniFormat);
        LoadWindowSettings(store, screenWidth);
    }
    const QSettings written(StorePath(), QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("AutoStartClient")).toBool(), true);
    QCOMPARE(written.value(QStringLiteral("Main/Status")).toInt(), 0);
    QTEST(written.value(QStringLiteral("Main/Width")).toInt(), "width");
    QTEST(written.value(QStringLiteral("Main/Height")).toInt(), "height");
    QCOMPARE(written.value(QStringLiteral("Main/Left")).toInt(), 50);
    QCOMPARE(written.value(QStringLiteral("Main/Top")).toInt(), 50);
}

// Only Main/Top is missing. It comes back as 50 and is written to the file, while the four stored
// values stay as they were.
void WindowSettingsTest::missingValueIsWrittenBackAndTheOthersStay() {
    QFile::remove(StorePath());
    {
        QSettings store(StorePath(), QSettings::IniFormat);
        store.setValue(QStringLiteral("Main/Status"), 2);
        store.setValue(QStringLiteral("Main/Height"), 300);
        store.setValue(QStringLiteral("Main/Width"), 500);
        store.setValue(QStringLiteral("Main/Left"), 10);
        const WindowSettings values = LoadWindowSettings(store, 1024);
        QCOMPARE(values.top, 50);
        QCOMPARE(values.width, 500);
    }
    const QSettings written(StorePath(), QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("Main/Status")).toInt(), 2);
    QCOMPARE(written.value(QStringLiteral("Main/Height")).toInt(), 300);
    QCOMPARE(written.value(QStringLiteral("Main/Width")).toInt(), 500);
    QCOMPARE(written.value(QStringLiteral("Main/Left")).toInt(), 10);
    QCOMPARE(written.value(QStringLiteral("Main/Top")).toInt(), 50);
}

// "tall" is not a number, so Height is replaced in the file by the 1024-pixel default of 640;
// Width and Top keep their stored values.
void WindowSettingsTest::unreadableValueTakesItsDefaultAndTheOthersStay() {
    QFile::remove(StorePath());
    {
        QSettings store(StorePath(), QSettings::IniFormat);
        store.setValue(QStringLiteral("Main/Status"), 1);
        store.setValue(QStringLiteral("Main/Height"), QStringLiteral("tall"));
        store.setValue(QStringLiteral("Main/Width"), 500);
        store.setValue(QStringLiteral("Main/Left"), 10);
        store.setValue(QStringLiteral("Main/Top"), 20);
        LoadWindowSettings(store, 1024);
    }
    const QSettings written(StorePath(), QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("Main/Height")).toInt(), 640);
    QCOMPARE(written.value(QStringLiteral("Main/Width")).toInt(), 500);
    QCOMPARE(written.value(QStringLiteral("Main/Top")).toInt(), 20);
}

// A stored false is not overwritten by the default of true. This is checked both in the returned
// values and in the same store.
void WindowSettingsTest::storedAutoStartIsKept() {
    QFile::remove(StorePath());
    QSettings store(StorePath(), QSettings::IniFormat);
    store.setValue(QStringLiteral("AutoStartClient"), false);
    QCOMPARE(LoadWindowSettings(store, 1024).autoStartClient, false);
    QCOMPARE(store.value(QStringLiteral("AutoStartClient")).toBool(), false);
}

}  // namespace zentrana::console::test

QTEST_GUILESS_MAIN(zentrana::console::test::WindowSettingsTest)
#include "windowsettings_test.moc"
