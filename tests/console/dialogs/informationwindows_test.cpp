// The Introduction window's help link and the manual opener: the page handed to the desktop,
// and the warning when the manual is missing. The desktop's browser is replaced by a catcher.

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "console/dialogs/about.h"
#include "console/dialogs/frmpageintroduction.h"
#include "console/help/helpmanual.h"
#include "tests/console/dialogs/dialogdriver.h"
#include "tests/console/support/consolefixture.h"
#include "tests/support/tempdir.h"

using namespace zentrana::console;
using namespace zentrana::console::test;

namespace {

// Finds the Introduction's help link by its visible text, not by object name. It returns null when
// no label contains that text, so callers check it before emitting on it.
QLabel* HelpLink(QWidget* introduction) {
    for (QLabel* label : introduction->findChildren<QLabel*>()) {
        if (label->text().contains("Show Help File")) {
            return label;
        }
    }
    return nullptr;
}

}  // namespace

// Stands in for the desktop's handler of file URLs.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Every URL routed to the catcher, in order. init clears it so that each test counts only its
    // own openings.
    QList<QUrl> opened;
  public slots:
    // Registered by name through setUrlHandler, so it has to stay a slot. It only records the URL
    // and opens nothing.
    void openUrl(const QUrl& url) { opened << url; }
};

class InformationWindowsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void helpLinkOpensTheGettingStartedPage();
    void contentsOpenTheFirstPage();
    void missingManualIsNamedInAWarning();
    void everyOpeningMakesANewIntroduction();
    void cleanupTestCase();

  private:
    // Creates a fresh introduction parented to owner_ and shows it. The QPointer turns null once
    // the window is deleted, which everyOpeningMakesANewIntroduction relies on.
    QPointer<TfrmIntroducation> OpenIntroduction();

    UrlCatcher catcher_;
    std::unique_ptr<ConnectedConsole> console_;  // the windows send nothing; no service needed
    std::unique_ptr<QWidget> owner_;
};

void InformationWindowsTest::initTestCase() {
    // The handler is installed once for the whole run, before any window exists, so every file URL
    // the windows open lands in catcher_ instead of a browser. cleanupTestCase removes it again.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher_, "openUrl");
    console_ = std::make_unique<ConnectedConsole>();
    owner_ = std::make_unique<QWidget>();
    owner_->setGeometry(50, 50, 654, 566);
    owner_->show();
}

void InformationWindowsTest::init() {
    catcher_.opened.clear();
    // The manual's path is built from programDir, which therefore ends in a slash.
    // missingManualIsNamedInAWarning points it elsewhere, and init restores the bin folder before
    // the next test.
    console_->Settings().programDir = BinFolder().string() + "/";
}

void InformationWindowsTest::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    owner_.reset();
    console_.reset();
}

QPointer<TfrmIntroducation> InformationWindowsTest::OpenIntroduction() {
    QPointer<TfrmIntroducation> introduction =
        new TfrmIntroducation(console_->Context(), owner_.get());
    introduction->show();
    QTest::qWait(20);
    return introduction;
}

void InformationWindowsTest::helpLinkOpensTheGettingStartedPage() {
    QPointer<TfrmIntroducation> introduction = OpenIntroduction();
    QCOMPARE(introduction->windowTitle(), QString("Introduction"));
    QLabel* link = HelpLink(introduction);
    QVERIFY(link != nullptr);
    // Emitting linkActivated directly plays the user's click. NoBoxFrom then waits about 150 ms to
    // be sure that no warning opened.
    QVERIFY(NoBoxFrom([&] { emit link->linkActivated(QStringLiteral("help")); }));
    QCOMPARE(catcher_.opened.size(), 1);
    const QString page = catcher_.opened.front().toLocalFile();
    // The help link opens the getting-started page in the help folder under programDir, not the
    // contents page.
    QCOMPARE(page,
             QString::fromStdString((BinFolder() / "help" / "getting-started.html").string()));
    QVERIFY(QFile::exists(page));
    introduction->close();
}

void InformationWindowsTest::contentsOpenTheFirstPage() {
    QVERIFY(OpenHelpManual(console_->Settings(), kHelpContentsPage, owner_.get()));
    QCOMPARE(catcher_.opened.size(), 1);
    QVERIFY(catcher_.opened.front().toLocalFile().endsWith("/help/index.html"));
    // Every page the manual links to is shipped with it.
    QFile index(catcher_.opened.front().toLocalFile());
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(index.readAll());
    // Matches only relative hrefs made of lowercase letters and hyphens that end in .html or .css.
    // Any other link is not matched, so it is not checked.
    QRegularExpression links(QStringLiteral("href=\"([a-z-]+\\.(html|css))\""));
    for (auto match = links.globalMatch(text); match.hasNext();) {
        const QString target = match.next().captured(1);
        QVERIFY2(
            QFile::exists(QString::fromStdString((BinFolder() / "help").string()) + "/" + target),
            qPrintable(target));
    }
}

void InformationWindowsTest::missingManualIsNamedInAWarning() {
    zentrana::test::TempDir elsewhere;
    // A fresh empty temporary folder has no help subfolder, so the manual cannot be found there.
    console_->Settings().programDir = elsewhere.path().string() + "/";
    QPointer<TfrmIntroducation> introduction = OpenIntroduction();
    QLabel* link = HelpLink(introduction);
    QVERIFY(link != nullptr);
    const QString warning = WarningFrom([&] { emit link->linkActivated(QStringLiteral("help")); });
    QCOMPARE(warning, QString("Unable to open help file: ") +
                          QString::fromStdString(
                              (elsewhere.path() / "help" / "getting-started.html").string()));
    // Besides naming the full missing path in the warning, nothing at all was handed to the
    // desktop.
    QVERIFY(catcher_.opened.isEmpty());
    introduction->close();
}

void InformationWindowsTest::everyOpeningMakesANewIntroduction() {
    QPointer<TfrmIntroducation> first = OpenIntroduction();
    QPointer<TfrmIntroducation> second = OpenIntroduction();
    QVERIFY(first && second && first != second);
    // The introduction is modeless, which is why two of them can be visible at the same time.
    QVERIFY(!first->isModal());
    QVERIFY(first->isVisible() && second->isVisible());
    first->close();
    // QTRY_VERIFY waits until closing has deleted the window. Closing the first must leave the
    // second one shown.
    QTRY_VERIFY(first.isNull());
    QVERIFY(second->isVisible());
    second->close();
    QTRY_VERIFY(second.isNull());
}

QTEST_MAIN(InformationWindowsTest)
#include "informationwindows_test.moc"
