// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "platform/RealLocation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace {
// "activate\n" and "scan\n" fit; anything longer is no request of ours.
constexpr qint64 kLongestLine = 16;
// A peer that connects and sends nothing is dropped after this long.
constexpr int kReadMilliseconds = 2000;

QByteArray RequestLine(SingleInstance::Request request) {
    return request == SingleInstance::Request::Scan ? QByteArrayLiteral("scan\n")
                                                    : QByteArrayLiteral("activate\n");
}

// Whether something answers on the name now: a live owner, not a socket file left behind.
bool Answers(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool connected = probe.waitForConnected(500);
    probe.abort();
    return connected;
}

void Drop(QLocalSocket* socket) {
    socket->abort();
    socket->deleteLater();
}
} // namespace

QString SingleInstance::ServerName(const QString& homePath) {
    const QString real = RealLocation::OfFolder(homePath);
    // A home that does not exist (yet) still gets one name for one spelling.
    const QString key = real.isEmpty() ? QDir::cleanPath(homePath) : real;
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("purgewell-") + QString::fromLatin1(digest);
    // In the user's own runtime folder (private to the user, which Qt checks), not the shared
    // temporary folder, where another account could take the name first and swallow a later
    // start's request.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? name : folder + u'/' + name;
}

SingleInstance::Forwarding SingleInstance::Forward(const QString& homePath, Request request,
                                                   int waitMilliseconds) {
    QLocalSocket socket;
    socket.connectToServer(ServerName(homePath));
    if (!socket.waitForConnected(waitMilliseconds)) {
        return Forwarding::NoneRunning;
    }
    socket.write(RequestLine(request));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(waitMilliseconds)) {
            return Forwarding::NoneRunning;
        }
    }
    socket.disconnectFromServer();
    return Forwarding::Forwarded;
}

SingleInstance::SingleInstance(const QString& homePath, QObject* parent)
    : QObject(parent), pName(ServerName(homePath)), pServer(new QLocalServer(this)) {
    // Only this user may connect: another account must not bring our windows up or start scans.
    pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(pServer, &QLocalServer::newConnection, this, &SingleInstance::Accept);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Listen() {
    // Asked first: with access options the server is bound aside and renamed into place, which
    // would quietly replace the socket of a session that still runs.
    if (Answers(pName)) {
        return false;
    }
    if (pServer->listen(pName)) {
        return true;
    }
    if (pServer->serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    // Left by a run that was killed: nobody answers on it any more.
    QLocalServer::removeServer(pName);
    return pServer->listen(pName);
}

bool SingleInstance::Listening() const {
    return pServer->isListening();
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = pServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(*socket); });
        QTimer::singleShot(kReadMilliseconds, socket, [socket] { Drop(socket); });
        // The bytes may have come with the connection.
        if (socket->bytesAvailable() > 0) {
            ReadRequest(*socket);
        }
    }
}

void SingleInstance::ReadRequest(QLocalSocket& socket) {
    if (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kLongestLine) {
            Drop(&socket);
        }
        return;
    }
    const QByteArray line = socket.readLine(kLongestLine + 1);
    Drop(&socket);
    if (line == RequestLine(Request::Activate)) {
        emit Requested(Request::Activate);
    } else if (line == RequestLine(Request::Scan)) {
        emit Requested(Request::Scan);
    }
}
