/*
 * Keeps one console per user. Claim tries the lock file and, on success, listens on the socket
 * beside it; on failure it connects to that socket, sends one line and returns. Each incoming
 * connection emits activationRequested, whatever it sends.
 */
#include "console/app/singleinstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace zentrana::console {

namespace {

constexpr int kTalkTimeoutMs = 1000;

}  // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      socketPath_(QDir(folder).filePath(QStringLiteral("zentrana-console.socket"))),
      lock_(QDir(folder).filePath(QStringLiteral("zentrana-console.lock"))) {
    // The folder must exist before the lock file or the socket can be made in it.
    QDir().mkpath(folder);
}

bool SingleInstance::Claim() {
    // tryLock also takes over a lock whose owner has died.
    if (lock_.tryLock(0)) {
        Listen();
        return true;
    }
    AskRunningCopyToShow();
    return false;
}

void SingleInstance::Listen() {
    // Holding the lock, any socket file left here belongs to a copy that has ended.
    QLocalServer::removeServer(socketPath_);
    // Only this user may connect to the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(socketPath_);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* caller = server_.nextPendingConnection()) {
            // Each caller's socket is freed once it disconnects.
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            emit activationRequested();
        }
    });
}

void SingleInstance::AskRunningCopyToShow() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // When the running copy does not answer within a second, the later copy just ends.
    if (!socket.waitForConnected(kTalkTimeoutMs)) {
        return;
    }
    socket.write("show\n");
    socket.waitForBytesWritten(kTalkTimeoutMs);
    socket.disconnectFromServer();
}

QString UserRuntimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}  // namespace zentrana::console
