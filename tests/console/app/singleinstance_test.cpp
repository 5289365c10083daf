// One console per user and desktop, and the lock that tells of a console on another account.
#include "console/app/singleinstance.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "console/app/machinewidelock.h"
#include "console/app/startupwarnings.h"

namespace zentrana::console::test {

class SingleInstanceTest : public QObject {
    Q_OBJECT
  private slots:
    void laterCopyAsksTheFirstToComeToTheFront();
    void copyAfterTheFirstEndedRunsItself();
    void machineWideLockIsHeldByOneConsoleAtATime();
    void otherAccountWarningNamesTheLinuxProcessList();
};

// The second instance in the same folder fails to claim. The first then gets exactly one
// activationRequested, and wait() runs the event loop so the request can arrive.
void SingleInstanceTest::laterCopyAsksTheFirstToComeToTheFront() {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QVERIFY(first.Claim());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    SingleInstance second(folder.path());
    QVERIFY(!second.Claim());
    QVERIFY(activations.wait(5000));
    QCOMPARE(activations.size(), 1);
}

// The first claim is released when `first` is destroyed at the end of the block, so `next` can
// claim the same folder.
void SingleInstanceTest::copyAfterTheFirstEndedRunsItself() {
    QTemporaryDir folder;
    {
        SingleInstance first(folder.path());
        QVERIFY(first.Claim());
    }
    SingleInstance next(folder.path());
    QVERIFY(next.Claim());
}

// Two locks on one path within a single process: only the first is acquired. After both go out of
// scope the path can be acquired again. A path in a folder that does not exist is never acquired.
void SingleInstanceTest::machineWideLockIsHeldByOneConsoleAtATime() {
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("machine.lock")).toStdString();
    {
        const MachineWideLock first(path);
        QVERIFY(first.Acquired());
        const MachineWideLock other(path);
        QVERIFY(!other.Acquired());
    }
    const MachineWideLock after(path);
    QVERIFY(after.Acquired());
    QVERIFY(!MachineWideLock(folder.filePath(QStringLiteral("no/such/folder")).toStdString())
                 .Acquired());
}

void SingleInstanceTest::otherAccountWarningNamesTheLinuxProcessList() {
    const QStringList lines = OtherAccountWarningText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[0],
             QStringLiteral("Warning: Zentrana is running from another account on this system."));
    QCOMPARE(lines[1], QStringLiteral("Please stop Zentrana on the other account or run Zentrana "
                                      "from the other account."));
    QCOMPARE(lines[2], QString());
    QCOMPARE(lines[3], QStringLiteral("If you do not know which account Zentrana is running on,"));
    QVERIFY(lines[4].contains(QStringLiteral("ps -eo user,comm | grep zentrana")));
    QVERIFY(lines[6].startsWith(QStringLiteral("Then, look for the program zentrana")));
}

}  // namespace zentrana::console::test

QTEST_GUILESS_MAIN(zentrana::console::test::SingleInstanceTest)
#include "singleinstance_test.moc"
