// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PrivateSessionBus.h"
#include "watch/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {
// Handles events until `done` or a minute has passed.
bool HandleEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

// The fake service and the notifier share this thread: the notifier does not wait for the
// service, whose answer arrives while the test handles events.
TEST(DesktopNotifier, RunsScanNowOnlyForItsOwnNotifications) {
    const PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    FakeNotificationService service(bus.Address());
    ASSERT_TRUE(service.Registered());
    int scans = 0;
    DesktopNotifier notifier([&scans] { ++scans; },
                             QDBusConnection::connectToBus(bus.Address(), QStringLiteral("watch")));
    ASSERT_TRUE(notifier.Available());
    ASSERT_TRUE(notifier.Notify(QStringLiteral("Deals"), QStringLiteral("an extension")));
    ASSERT_TRUE(HandleEventsUntil([&] { return notifier.Raised() == 1; }));
    ASSERT_EQ(service.Received().size(), 1);
    EXPECT_EQ(service.Received().front().summary, QStringLiteral("Adware found: Deals"));
    const uint id = service.Received().front().id;
    // Another program's notification, and another action of this one, start nothing.
    service.InvokeAction(id + 100, DesktopNotifier::kScanAction);
    service.InvokeAction(id, QStringLiteral("default"));
    service.InvokeAction(id, DesktopNotifier::kScanAction);
    EXPECT_TRUE(HandleEventsUntil([&] { return scans > 0; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(scans, 1);
}

TEST(DesktopNotifier, WithoutABusRaisesNothing) {
    int scans = 0;
    DesktopNotifier notifier(
        [&scans] { ++scans; },
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                      QStringLiteral("none")));
    EXPECT_FALSE(notifier.Available());
    EXPECT_FALSE(notifier.Notify(QStringLiteral("Deals"), QStringLiteral("an extension")));
    EXPECT_EQ(scans, 0);
}
} // namespace
