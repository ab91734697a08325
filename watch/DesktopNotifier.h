// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// The desktop's notifications of new findings, through the freedesktop notification service on
// the session bus, each with a "Scan now" action. Without a session bus (a service, a terminal
// over ssh) it does nothing; the Mac's notification centre is the platform layer's.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // `scanNow` runs when the user picks "Scan now" on one of these notifications; `bus` is the
    // session bus unless a test hands its own.
    explicit DesktopNotifier(std::function<void()> scanNow,
                             const QDBusConnection& bus = QDBusConnection::sessionBus());

    bool Available() const { return pAvailable; }
    // Raises one notification naming the family, without waiting for the service; false when
    // there is no service to send it to.
    bool Notify(const QString& family, const QString& description);
    // The notifications the service answered for, whose "Scan now" counts.
    int Raised() const { return static_cast<int>(pRaised.size()); }

    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kScanAction = QStringLiteral("scan-now");

private Q_SLOTS:
    void ActionInvoked(uint id, const QString& action);

private:
    std::function<void()> pScanNow;
    QDBusConnection pBus;
    bool pAvailable = false;
    QSet<uint> pRaised; // the notifications this watch raised
};

// The desktop application started on `home` with a scan at once (its "--scan" option), for the
// "Scan now" action; false when it could not be started.
bool StartDesktopScan(const QString& application, const QString& home);
