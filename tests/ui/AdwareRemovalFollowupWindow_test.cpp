// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/AppConfig.h"
#include "support/AppTestSupport.h"
#include "support/WindowTestSupport.h"
#include "ui/AdwareRemovalFollowupWindow.h"
#include "ui/CButtonLink.h"
#include "ui/QtUserInterface.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// The desktop's own user interface, which shows the follow-up window.
struct QtFixture {
    AppFixture fixture;
    App app{fixture.options};
    QtUserInterface& ui = dynamic_cast<QtUserInterface&>(app.UI());
};
} // namespace

TEST(AdwareRemovalFollowupWindow, ShowsTheAdviceAndClosesWithOK) {
    QtFixture qt;
    struct Expected {
        const char* name;
        QString text;
        bool link;
    };
    const QString b = QStringLiteral("\u2022 ");
    const Expected controls[] = {
        {"Label1", QStringLiteral("Adware was removed!"), false},
        {"Label2",
         QStringLiteral("Some adware was removed. From this point, be sure to:"),
         false},
        {"Label3",
         b + QStringLiteral("Restart the computer if you are asked to\n") + b +
             QStringLiteral("Run another scan after restarting if you were asked to\n") + b +
             QStringLiteral("Change your browser's home page and search engine settings\n") + b +
             QStringLiteral("Test to see if the problem is gone"),
         false},
        {"Label4",
         QStringLiteral("To understand how you got infected and prevent future infections, see:"),
         false},
        {"Label5", AdwareRemovalFollowupWindow::InfectionPageURL(), true},
        {"Label51", AdwareRemovalFollowupWindow::PreventionPageURL(), true},
        {"Label6",
         QStringLiteral("If you are still having a problem with ads after following all the "
                        "removal instructions, see:"),
         false},
        {"Label52", AdwareRemovalFollowupWindow::UnsolvedPageURL(), true},
    };
    bool checked = false;
    WhenModal<AdwareRemovalFollowupWindow>([&](AdwareRemovalFollowupWindow* window) {
        checked = true;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Adware Removed"));
        EXPECT_EQ(ControlsOutside(window), QStringList());
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinMaxButtonsHint);
        for (const Expected& e : controls) {
            SCOPED_TRACE(e.name);
            auto* label = window->findChild<QLabel*>(QString::fromLatin1(e.name));
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), e.text);
            EXPECT_EQ(qobject_cast<CButtonLink*>(label) != nullptr, e.link);
        }
        EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("Label1"))->font().bold());
        EXPECT_EQ(window->OKButton()->text(), QStringLiteral("OK"));
        // A second request while the window is up does not stack a second one.
        qt.ui.ShowRemovalFollowup();
        EXPECT_EQ(qt.ui.OpenFollowupWindow(), window);
        SaveScreenshot(window, QStringLiteral("followup-window"));
        window->OKButton()->click();
    });
    qt.ui.ShowRemovalFollowup();
    EXPECT_TRUE(checked);
    EXPECT_EQ(qt.ui.OpenFollowupWindow(), nullptr);
}

TEST(AdwareRemovalFollowupWindow, LinksPointAtTheMakerAndTheProductServer) {
    const QString maker = AppConfig::MakerSiteURL();
    EXPECT_TRUE(AdwareRemovalFollowupWindow::InfectionPageURL().startsWith(maker));
    EXPECT_TRUE(AdwareRemovalFollowupWindow::PreventionPageURL().startsWith(maker));
    EXPECT_NE(AdwareRemovalFollowupWindow::InfectionPageURL(),
              AdwareRemovalFollowupWindow::PreventionPageURL());
    EXPECT_EQ(AdwareRemovalFollowupWindow::UnsolvedPageURL(),
              AppConfig::ServerURL() + QStringLiteral("/kb/unsolved.php"));
}

// OK and Escape end the window; a request to close it from elsewhere does not.
TEST(AdwareRemovalFollowupWindow, OKAndEscapeCloseIt) {
    QtFixture qt;
    bool checked = false;
    WhenModal<AdwareRemovalFollowupWindow>([&](AdwareRemovalFollowupWindow* window) {
        checked = true;
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(qt.ui.OpenFollowupWindow(), window);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &escape);
        EXPECT_FALSE(window->isVisible());
    });
    qt.ui.ShowRemovalFollowup();
    EXPECT_TRUE(checked);
    EXPECT_EQ(qt.ui.OpenFollowupWindow(), nullptr);
}
