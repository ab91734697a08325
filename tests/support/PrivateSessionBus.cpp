// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateSessionBus.h"

#include <QDBusMessage>
#include <QElapsedTimer>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

PrivateSessionBus::PrivateSessionBus() {
    // --nofork keeps the daemon as QProcess's own child so the destructor can stop it.
    // --print-address=1 writes the bus address to standard output.
    pDaemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    QElapsedTimer waited;
    waited.start();
    QByteArray out;
    // Reads until the first complete line, the daemon's exit, or 30 seconds. If the daemon exits
    // without printing anything, the address stays empty.
    while (!out.contains('\n') && waited.elapsed() < 30000 &&
           pDaemon.state() != QProcess::NotRunning) {
        pDaemon.waitForReadyRead(200);
        out += pDaemon.readAllStandardOutput();
    }
    pAddress = QString::fromUtf8(out).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
    if (pDaemon.state() != QProcess::NotRunning) {
        pDaemon.terminate();
        // Asks the daemon to end first, and kills it only if it is still running after 10 seconds.
        if (!pDaemon.waitForFinished(10000)) {
            pDaemon.kill();
            pDaemon.waitForFinished(10000);
        }
    }
}

FakeNotificationService::FakeNotificationService(const QString& busAddress)
    : pConnection(QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-notifications"))) {
    // Registration is attempted only on a live connection, and the object path is registered only
    // after the name is held; any failure leaves Registered() false.
    pRegistered = pConnection.isConnected() && pConnection.registerService(kService) &&
                  pConnection.registerVirtualObject(kPath, this);
}

FakeNotificationService::~FakeNotificationService() {
    pConnection.unregisterObject(kPath);
    // Disconnects by the same connection name the constructor used.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
}

void FakeNotificationService::InvokeAction(uint id, const QString& action) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    // The signal carries the notification id and the action key, in that order.
    signal << id << action;
    pConnection.send(signal);
}

QString FakeNotificationService::introspect(const QString& /*path*/) const {
    return {};
}

bool FakeNotificationService::handleMessage(const QDBusMessage& message,
                                            const QDBusConnection& connection) {
    // Any other method, or a Notify call with fewer than eight arguments, gets an UnknownMethod
    // error reply. It still returns true, so the message counts as handled.
    if (message.member() != QStringLiteral("Notify") || message.arguments().size() < 8) {
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                     QStringLiteral("only Notify is faked")));
        return true;
    }
    const QList<QVariant> arguments = message.arguments();
    Notification notification;
    // Ids count up from 1 in arrival order, and the caller's replaces-id argument is ignored.
    notification.id = static_cast<uint>(pReceived.size() + 1);
    // The positions follow the standard Notify argument order: 0 is the application name, 3 the
    // summary, 4 the body and 5 the actions.
    notification.application = arguments.at(0).toString();
    notification.summary = arguments.at(3).toString();
    notification.body = arguments.at(4).toString();
    notification.actions = arguments.at(5).toStringList();
    pReceived << notification;
    // The reply carries the assigned id as a uint.
    connection.send(message.createReply(QVariant::fromValue(notification.id)));
    return true;
}
