// SPDX-License-Identifier: GPL-3.0-or-later
#include "watch/DesktopNotifier.h"

#include "platform/SystemNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QVariantMap>

// Without a connected bus, availability is whatever `SystemNotification` reports. With one, it is
// taken as true without asking whether a notification service is running. The `connect` subscribes
// to the service's `ActionInvoked` signal.
DesktopNotifier::DesktopNotifier(std::function<void()> scanNow, const QDBusConnection& bus)
    : pScanNow(std::move(scanNow)), pBus(bus) {
    if (!pBus.isConnected()) {
        pAvailable = SystemNotification::Available();
        return;
    }
    pAvailable = true;
    pBus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                 SLOT(ActionInvoked(uint, QString)));
}

bool DesktopNotifier::Notify(const QString& family, const QString& description) {
    const QString title = QStringLiteral("Adware found: %1").arg(family);
    if (!pBus.isConnected()) {
        return SystemNotification::Post(title, description);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The action list alternates key and label, as the freedesktop notification protocol requires.
    const QStringList actions{kScanAction, QStringLiteral("Scan now")};
    // In order: application name, replaces-id 0 (a new notification), icon, summary, body,
    // actions, no hints, and a timeout of -1 (the server's default).
    call << QStringLiteral("Purgewell") << uint(0) << QStringLiteral("net.purgewell.Purgewell")
         << title << description << actions << QVariantMap() << int(-1);
    // Not waited for: a notification service that hangs must not stop the watch. The id it
    // answers with is what its "Scan now" will name.
    auto* reply = new QDBusPendingCallWatcher(pBus.asyncCall(call, 10000), this);
    // Only ids from valid replies are kept; a timed-out or failed call leaves its notification's
    // action ignored.
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> answer = *done;
        if (answer.isValid()) {
            pRaised.insert(answer.value());
        }
        done->deleteLater();
    });
    return true;
}

void DesktopNotifier::ActionInvoked(uint id, const QString& action) {
    // The signal arrives for every program's notifications, so the id must be one this object
    // raised. An empty `pScanNow` is skipped.
    if (action == kScanAction && pRaised.contains(id) && pScanNow) {
        pScanNow();
    }
}

bool StartDesktopScan(const QString& application, const QString& home) {
    // Detached, so the application outlives this process; the result only says whether it started.
    return QProcess::startDetached(application,
                                   {QStringLiteral("--scan"), QStringLiteral("--home"), home});
}
