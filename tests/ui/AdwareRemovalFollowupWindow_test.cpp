// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/AppConfig.h"
#include "support/AppTestSupport.h"
#include "support/WindowTestSupport.h"
#include "ui/AdwareRemovalFollowupWindow.h"
#include "ui/CButtonLink.h"
#include "ui/QtUserInterface.h"
#include "removal/CAdwareRemovalAction.h"
#include "removal/RemovalPlan.h"

#include <QKeyEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// The desktop's own user interface, which shows the follow-up window.
struct QtFixture {
    // Declared before app because members are built in declaration order, so fixture.options
    // already exists when App's constructor reads it.
    AppFixture fixture;
    App app{fixture.options};
    // A reference dynamic_cast throws std::bad_cast instead of yielding null, so a fixture whose
    // App does not use QtUserInterface fails at construction.
    QtUserInterface& ui = dynamic_cast<QtUserInterface&>(app.UI());
};
// A file finding as a scan makes it: the item moves into the Trash's removals folder.
class FileFinding : public CAdwareRemovalAction {
public:
    // The file identity is taken here, when the finding is made and before any removal runs, and
    // it travels with the move step.
    explicit FileFinding(const QString& path)
        : CAdwareRemovalAction(QStringLiteral("Example Family")), pPath(path),
          pSeen(FileIdentity::Of(path)) {}
    Kind kind() const override { return Kind::File; }
    QString Description() const override { return pPath; }
    // Every finding reports itself present, whatever is on disk, so the removal always tries its
    // steps.
    bool Exists() const override { return true; }
    // Each finding has exactly one step: a move of its path, carrying the identity seen at
    // construction.
    std::vector<RemovalStep> Steps() const override {
        return {RemovalStep::Move(pPath, pSeen)};
    }

private:
    QString pPath;
    FileIdentity pSeen;
};

// The desktop application with its own Qt user interface and a session to remove with.
class RemovingApp : public App {
public:
    // CreateScanner runs inside construction, so it is done before any test calls RemoveFindings
    // on this app.
    explicit RemovingApp(const AppOptions& options) : App(options) { CreateScanner(); }
};
} // namespace

// A real removal in a test home: the follow-up names where each item went; with the Trash a file,
// nothing moves and one plain message says so, naming why each item stayed.
TEST(AdwareRemovalFollowupWindow, TellsWhereEachItemWentOrWhyItStayed) {
    // The same removal runs twice, with a fresh fixture and home each pass, so the first pass's
    // moves cannot affect the second.
    for (const bool trashIsFile : {false, true}) {
        SCOPED_TRACE(trashIsFile ? "the Trash is a file" : "a usable Trash");
        AppFixture fixture;
        const QString one =
            fixture.home.WriteFile(QStringLiteral("Library/LaunchAgents/com.example.one.plist"), "1");
        const QString two =
            fixture.home.WriteFile(QStringLiteral("Library/LaunchAgents/com.example.two.plist"), "2");
        // The Trash folder is replaced by a plain file named .Trash, so no item can be moved into
        // it.
        if (trashIsFile) {
            QDir(fixture.home.folders.trash.NativePath()).removeRecursively();
            fixture.home.WriteFile(QStringLiteral(".Trash"), "not a folder");
        }
        RemovingApp app(fixture.options);
        MessageBoxResponder boxes;
        QStringList lines;
        bool followupSeen = false;
        bool offersRemovals = false;
        bool offersUndo = false;
        // The modal handler is installed only for a usable Trash; in the other pass the follow-up
        // window must never open, which the check on OpenFollowupWindow below confirms.
        if (!trashIsFile) {
            // Everything the later checks need is copied into locals here, because the window is
            // gone once OK is clicked.
            WhenModal<AdwareRemovalFollowupWindow>([&](AdwareRemovalFollowupWindow* window) {
                followupSeen = true;
                for (int row = 0; row < window->OutcomeList()->count(); ++row) {
                    lines << window->OutcomeList()->item(row)->text();
                }
                offersRemovals = window->ShowRemovalsButton()->isVisibleTo(window);
                offersUndo = window->UndoButton()->isVisibleTo(window);
                EXPECT_EQ(ControlsOutside(window), QStringList());
                SaveScreenshot(window, QStringLiteral("followup-with-outcome"));
                // Clicking OK ends the modal loop, which lets RemoveFindings return.
                window->OKButton()->click();
            });
        }
        EXPECT_TRUE(app.RemoveFindings(
            {std::make_shared<FileFinding>(one), std::make_shared<FileFinding>(two)}));
        // Queued events run here so the checks below see the state after the removal has fully
        // finished.
        QCoreApplication::processEvents();

        // With a usable Trash both files are gone (exists is false); with the Trash a file both
        // remain (exists is true).
        EXPECT_EQ(QFileInfo::exists(one), trashIsFile);
        EXPECT_EQ(QFileInfo::exists(two), trashIsFile);
        if (!trashIsFile) {
            EXPECT_TRUE(followupSeen);
            const QString moved = QStringLiteral(": Moved to the Trash, in Purgewell Removals");
            // One line per finding, in the order given, each being the path followed by the same
            // moved suffix.
            EXPECT_EQ(lines, QStringList({one + moved, two + moved}));
            EXPECT_TRUE(offersRemovals);
            EXPECT_TRUE(offersUndo);
            // A successful move shows the follow-up window and no message box at all.
            EXPECT_TRUE(boxes.seen.isEmpty());
        } else {
            // One message, plain, and no advice window.
            ASSERT_EQ(boxes.seen.size(), 1);
            // Both failures share this one heading rather than getting a box each.
            EXPECT_EQ(boxes.seen.first().text, QStringLiteral("Nothing could be moved to the Trash."));
            // What the run advises about the Trash, then each item.
            EXPECT_TRUE(boxes.seen.first().informativeText.startsWith(
                QStringLiteral("You probably have a permissions problem with your trash folder.")));
            EXPECT_TRUE(boxes.seen.first().informativeText.contains(one + QStringLiteral(": ")));
            EXPECT_TRUE(boxes.seen.first().informativeText.contains(two + QStringLiteral(": ")));
            // No follow-up window was left open after the failed run.
            EXPECT_EQ(dynamic_cast<QtUserInterface&>(app.UI()).OpenFollowupWindow(), nullptr);
        }
    }
}

TEST(AdwareRemovalFollowupWindow, ShowsTheAdviceAndClosesWithOK) {
    QtFixture qt;
    struct Expected {
        const char* name;
        QString text;
        bool link;
    };
    // Label3 joins four bullet lines with newlines and has no newline after the last one.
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
        // Neither a title-bar close button nor minimise or maximise buttons are offered, so the
        // window ends only through its own controls.
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinMaxButtonsHint);
        for (const Expected& e : controls) {
            SCOPED_TRACE(e.name);
            auto* label = window->findChild<QLabel*>(QString::fromLatin1(e.name));
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), e.text);
            // Only the three page addresses are CButtonLink labels; the other labels must not be
            // links.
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
    // This call blocks until the handler clicks OK, so checked and the open-window state can be
    // tested right after it.
    qt.ui.ShowRemovalFollowup();
    EXPECT_TRUE(checked);
    EXPECT_EQ(qt.ui.OpenFollowupWindow(), nullptr);
}

TEST(AdwareRemovalFollowupWindow, LinksPointAtTheMakerAndTheProductServer) {
    const QString maker = AppConfig::MakerSiteURL();
    EXPECT_TRUE(AdwareRemovalFollowupWindow::InfectionPageURL().startsWith(maker));
    EXPECT_TRUE(AdwareRemovalFollowupWindow::PreventionPageURL().startsWith(maker));
    // The infection and prevention pages share the maker's site prefix but must be distinct
    // addresses.
    EXPECT_NE(AdwareRemovalFollowupWindow::InfectionPageURL(),
              AdwareRemovalFollowupWindow::PreventionPageURL());
    // The unsolved page is the exact server base followed by the fixed path, not just a prefix
    // match.
    EXPECT_EQ(AdwareRemovalFollowupWindow::UnsolvedPageURL(),
              AppConfig::ServerURL() + QStringLiteral("/kb/unsolved.php"));
}

// OK and Escape end the window; a request to close it from elsewhere does not.
TEST(AdwareRemovalFollowupWindow, OKAndEscapeCloseIt) {
    QtFixture qt;
    bool checked = false;
    WhenModal<AdwareRemovalFollowupWindow>([&](AdwareRemovalFollowupWindow* window) {
        checked = true;
        // close() returns false when the window rejects the close request, and the window stays up
        // and registered as the open follow-up.
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(qt.ui.OpenFollowupWindow(), window);
        // sendEvent delivers the key synchronously, so visibility can be checked on the very next
        // line without running the event loop.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &escape);
        EXPECT_FALSE(window->isVisible());
    });
    qt.ui.ShowRemovalFollowup();
    EXPECT_TRUE(checked);
    EXPECT_EQ(qt.ui.OpenFollowupWindow(), nullptr);
}
