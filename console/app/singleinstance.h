#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace zentrana::console {

// One console per user and desktop: the first copy holds a lock file in the user's runtime
// folder and listens on a local socket beside it; a later copy finds the lock taken, asks the
// first copy (through the socket) to come to the front, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);

    // True when this is the first copy (it now holds the lock); false when another copy runs,
    // which has then been asked to come to the front.
    bool Claim();

  signals:
    // A later copy asked this one to come to the front.
    void activationRequested();

  private:
    void Listen();
    void AskRunningCopyToShow();

    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
};

// The user's runtime folder, where the lock and socket live.
QString UserRuntimeFolder();

}  // namespace zentrana::console
