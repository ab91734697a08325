// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// A session bus of the test's own (dbus-daemon on a private Unix socket), ended with the object:
// the desktop's session bus is never reached.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not start.
    QString Address() const { return pAddress; }

private:
    QProcess pDaemon;
    QString pAddress;
};

// A stand-in for the desktop's notification service on a bus: it records each notification and
// can say that the user picked one of its actions. Calls are answered while the test's thread
// handles events (QCoreApplication::processEvents).
class FakeNotificationService : public QDBusVirtualObject {
public:
    struct Notification {
        uint id = 0;
        QString application;
        QString summary;
        QString body;
        QStringList actions;
    };

    explicit FakeNotificationService(const QString& busAddress);
    ~FakeNotificationService() override;
    // Whether it holds the service's name on the bus.
    bool Registered() const { return pRegistered; }
    const QList<Notification>& Received() const { return pReceived; }
    // Says that the user picked `action` on the notification `id`.
    void InvokeAction(uint id, const QString& action);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusConnection pConnection;
    bool pRegistered = false;
    QList<Notification> pReceived;
};
