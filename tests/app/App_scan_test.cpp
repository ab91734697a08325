// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's scan runs beside the event loop: the windows go on handling events, and the
// progress window's Cancel ends the scan without calling the home clean.
#include "support/AppTestSupport.h"
#include "support/WindowTestSupport.h"

#include "scripts/HelperScripts.h"
#include "ui/MainWindow.h"
#include "ui/ProgressWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {
// Login items that take their time, as a helper hanging on a slow system does.
class SlowScripts : public HelperScripts {
public:
    explicit SlowScripts(const SpecialFolders& folders)
        : HelperScripts(folders.resources, folders.home) {}
    QString GetLoginItems() override {
        running = true;
        QThread::msleep(700);
        return {};
    }
    std::atomic<bool> running{false};
};

class SlowApp : public App {
public:
    explicit SlowApp(AppFixture& fixture) : App(fixture.options) {
        auto scripts = std::make_unique<SlowScripts>(fixture.home.folders);
        slow = scripts.get();
        pScripts = std::move(scripts);
        CreateScanner();
    }
    SlowScripts* slow = nullptr;
};

// Counts the events of one kind that reach an object.
class EventCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::User) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
};

TEST(BackgroundScan, TheMainWindowHandlesEventsDuringASlowScanAndCancelIsNeverClean) {
    const QString nothingFound = QStringLiteral("No adware found!");
    const QString cancelled = QStringLiteral("Scan cancelled");
    const struct {
        const char* name;
        bool cancel;
        QString told;
        QString logged;
    } cases[] = {
        {"left to finish", false, nothingFound, QStringLiteral("No adware found")},
        {"cancelled", true, cancelled, QStringLiteral("Scan cancelled")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUserInterface ui;
        AppFixture fixture(&ui);
        SlowApp app(fixture);
        MainWindow& window = app.TheMainWindow();
        EventCounter counter;
        window.installEventFilter(&counter);
        ui.events.clear();

        // While the helper sleeps on the worker, this thread delivers the window's events and
        // presses Cancel.
        bool deliveredDuringScan = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!app.slow->running || deliveredDuringScan) {
                return;
            }
            QCoreApplication::postEvent(&window, new QEvent(QEvent::User));
            QCoreApplication::sendPostedEvents(&window);
            deliveredDuringScan = counter.count == 1;
            if (c.cancel && ui.cancelProgress) {
                ui.cancelProgress();
            }
        });
        poll.start();
        app.Scan();
        poll.stop();

        EXPECT_TRUE(deliveredDuringScan) << "the window took no event while the scan ran";
        EXPECT_TRUE(ui.events.contains(QStringLiteral("progress cancellable")));
        ASSERT_EQ(ui.messages.size(), 1) << ui.events.join(u'\n').toStdString();
        EXPECT_TRUE(ui.messages.front().startsWith(c.told)) << ui.messages.front().toStdString();
        EXPECT_EQ(ui.events.filter(QStringLiteral("detected:")), QStringList());
        const QStringList log = ScanLogLines(app.Folders().ApplicationFolder().NativePath());
        EXPECT_TRUE(log.contains(c.logged)) << log.join(u'\n').toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("No adware found")), !c.cancel);
        EXPECT_EQ(ui.events.last(), QStringLiteral("message: ") + ui.messages.front());
    }
}

// The Qt progress window shows Cancel only when offered, and pressing it asks once.
TEST(BackgroundScan, TheProgressWindowsCancelButtonAsksOnce) {
    ProgressWindow window;
    window.StartWithMessage(QStringLiteral("Scanning for adware"),
                            QStringLiteral("Beginning scan..."), 3);
    EXPECT_FALSE(window.CancelButton()->isVisible());
    int asked = 0;
    window.OfferCancel([&asked] { ++asked; });
    window.IncrementBar(QStringLiteral("Scanning for Genieo"));
    EXPECT_TRUE(window.CancelButton()->isVisible());
    SaveScreenshot(&window, QStringLiteral("scan-progress-window"));
    window.CancelButton()->click();
    window.CancelButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(window.CancelButton()->isEnabled());
    window.Close();
}
} // namespace
