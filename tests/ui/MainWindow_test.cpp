// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the menu bar.
#include "support/AppTestSupport.h"
#include "support/WindowTestSupport.h"

#include "platform/AppVersion.h"
#include "platform/Console.h"
#include "ui/MainMenuBar.h"
#include "ui/MainWindow.h"
#include "ui/ResourcePicture.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <tuple>

namespace {
// Finds the Scan button by object name; the result is null if no child has that name, and callers
// use it without checking.
QToolButton* ScanButton(MainWindow* window) {
    return window->findChild<QToolButton*>(QStringLiteral("btnScan"));
}

// Renders the button's icon in the given mode at the picture's own size and compares the images; a
// null picture makes the result false, so a missing resource cannot match an empty icon.
bool ShowsPicture(QToolButton* button, const QString& pictureName, QIcon::Mode mode) {
    const QPixmap picture = ResourcePicture::Get(pictureName);
    return !picture.isNull() &&
           button->icon().pixmap(picture.size(), mode).toImage() == picture.toImage();
}
} // namespace

// Walks the menu bar in order, checking each menu's name and title and each item's name, caption,
// shortcut and visibility, then the F10 action and the menu roles.
TEST(MainMenuBar, HoldsEveryItemWithItsCaptionAndShortcut) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    // Qt::CTRL is the Command key on macOS and Control elsewhere, so one table covers both.
    const auto command = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    const struct {
        const char* menu;
        const char* menuCaption;
        QList<std::tuple<QString, QString, QKeySequence>> items; // name, caption ("-"), shortcut
    } menus[] = {
        {"FileMenu",
         "&File",
         {{"FileClose", "Close Window", command(Qt::Key_W)},
          {"FileSeparator1", "-", {}},
          {"FileQuit", "&Quit", command(Qt::Key_Q)}}},
        {"EditMenu",
         "&Edit",
         {{"EditUndo", "&Undo", command(Qt::Key_Z)},
          {"EditSeparator1", "-", {}},
          {"EditCut", "Cu&t", command(Qt::Key_X)},
          {"EditCopy", "&Copy", command(Qt::Key_C)},
          {"EditPaste", "&Paste", command(Qt::Key_V)},
          {"EditClear", "&Delete", {}},
          {"EditSeparator2", "-", {}},
          {"EditSelectAll", "Select &All", command(Qt::Key_A)}}},
        {"ScannerMenu",
         "&Scanner",
         {{"ScannerScan", "Scan", {}},
          {"ScannerSnapshot", "Take System Snapshot", {}},
          {"UntitledSeparator", "-", {}},
          {"ScannerUpdate", "Update Adware Signatures", command(Qt::Key_U)},
          {"ScannerRestore", "Restore Removed Items...", {}},
          {"ScannerWatch", "Watch for Adware in the Background", {}},
          {"ScannerDivider1", "-", {}},
          {"ScannerOpenLog", "Open Log file", {}},
          {"ScannerRevealLog", "Reveal Log File", {}}}},
        {"HelpMenu",
         "&Help",
         {{"AppAbout", "About Purgewell", {}},
          {"AppUpdates", "Check for Updates", {}},
          {"HelpHelp", "Purgewell Documentation", command(Qt::Key_Question)},
          {"UntitledSeparator0", "-", {}},
          {"HelpSupport", "Contact Purgewell Support", {}}}},
    };
    MainMenuBar* bar = app.MenuBar();
    const QList<QAction*> barActions = bar->actions();
    // The menus are compared by position, so the table's order must match the bar's: File, Edit,
    // Scanner, Help.
    ASSERT_EQ(barActions.size(), 4);
    for (int m = 0; m < 4; ++m) {
        const auto& expected = menus[m];
        QMenu* menu = barActions[m]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), QString::fromLatin1(expected.menu));
        EXPECT_EQ(menu->title(), QString::fromLatin1(expected.menuCaption));
        const QList<QAction*> items = menu->actions();
        // Separators are actions too, so the counts include the "-" rows; the File menu, for
        // example, expects three.
        ASSERT_EQ(items.size(), expected.items.size()) << expected.menu;
        for (int i = 0; i < items.size(); ++i) {
            const auto& [name, caption, shortcut] = expected.items[i];
            EXPECT_EQ(items[i]->objectName(), name);
            // A separator has no text to compare, so the table writes it as "-" and it is
            // recognised through isSeparator.
            EXPECT_EQ(items[i]->isSeparator() ? QStringLiteral("-") : items[i]->text(), caption)
                << name.toStdString();
            // An empty QKeySequence in the table means the item has no shortcut, as for EditClear.
            EXPECT_EQ(items[i]->shortcut(), shortcut) << name.toStdString();
            EXPECT_TRUE(items[i]->isVisible()) << name.toStdString();
        }
    }
    // F10 takes the keyboard to the menu bar, its first menu open.
    MainWindow& window = app.TheMainWindow();
    window.show();
    auto* menuKey = window.findChild<QAction*>(QStringLiteral("OpenMenuBar"));
    ASSERT_NE(menuKey, nullptr);
    EXPECT_EQ(menuKey->shortcut(), QKeySequence(Qt::Key_F10));
    // No menu is active before F10, so the next check proves the action itself opened the first
    // menu.
    EXPECT_EQ(bar->activeAction(), nullptr);
    menuKey->trigger();
    EXPECT_EQ(bar->activeAction(), barActions[0]);
    // Closing the opened menu leaves no popup open for the role checks.
    barActions[0]->menu()->close();
    // On the Mac these move into the application menu.
    EXPECT_EQ(bar->Item(QStringLiteral("AppAbout"))->menuRole(), QAction::AboutRole);
    EXPECT_EQ(bar->Item(QStringLiteral("AppUpdates"))->menuRole(),
              QAction::ApplicationSpecificRole);
    EXPECT_EQ(bar->Item(QStringLiteral("FileQuit"))->menuRole(), QAction::QuitRole);
}

// Checks that each named control exists and is visible, the fixed label texts, the about text, and
// the placement of the three sections and the two canvases.
TEST(MainWindow, ShowsItsControlsWhereTheyBelong) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    MainWindow* window = &app.TheMainWindow();
    window->show();
    QWidget* content = window->findChild<QWidget*>(QStringLiteral("MainWindowContent"));
    ASSERT_NE(content, nullptr);
    // The former fixed size is where the window starts, on a screen that has room for it.
    EXPECT_GE(window->width(), 600);
    EXPECT_EQ(ControlsOutside(window), QStringList());
    EXPECT_EQ(window->menuBar(), app.MenuBar());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Purgewell"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    // Controls with empty text are only checked for presence and visibility; the rest must be
    // QLabels, since the cast result is dereferenced unchecked.
    const struct {
        const char* name;
        QString text;
    } controls[] = {
        {"GroupBox1", {}},
        {"btnScan", {}},
        {"Label1", "Scan for Adware"},
        {"Label2",
         "Scans your system for any known adware, then gives you information about the adware "
         "found and removes it for you."},
        {"btnNext", {}},
        {"Label3", "Next Steps"},
        {"Label4",
         "Additional resources if your problem has not been solved after scanning and removing "
         "anything found."},
        {"btnHelp", {}},
        {"Label6", "Get Help"},
        {"Label7", "Opens the Purgewell documentation."},
        {"iconCanvas", {}},
        {"appNameCanvas", {}},
        {"labelAboutInfo", {}},
        {"Label9", {}},
        {"Label91", {}},
    };
    for (const auto& control : controls) {
        auto* widget = content->findChild<QWidget*>(QString::fromLatin1(control.name));
        ASSERT_NE(widget, nullptr) << control.name;
        // isVisibleTo(window) is false if the control or any parent between it and the window is
        // hidden.
        EXPECT_TRUE(widget->isVisibleTo(window)) << control.name;
        if (!control.text.isEmpty()) {
            EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), control.text) << control.name;
        }
    }
    const QString about = content->findChild<QLabel*>(QStringLiteral("labelAboutInfo"))->text();
    EXPECT_TRUE(about.startsWith(QStringLiteral("Version ") + AppVersion::Long() + "\n\n"))
        << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("Blue Lantern")));
    EXPECT_TRUE(ShowsPicture(ScanButton(window), QStringLiteral("imgSearch.png"), QIcon::Normal));
    // Each section reads left to right: its button, then its title over its explanation.
    const auto at = [content](const char* name) {
        const QWidget* widget = content->findChild<QWidget*>(QString::fromLatin1(name));
        return QRect(widget->mapTo(content, QPoint(0, 0)), widget->size());
    };
    for (const auto& [button, title, text] : {std::tuple{"btnScan", "Label1", "Label2"},
                                              std::tuple{"btnNext", "Label3", "Label4"},
                                              std::tuple{"btnHelp", "Label6", "Label7"}}) {
        EXPECT_EQ(at(button).size(), QSize(64, 64)) << button;
        // right() and bottom() are the last pixel inside a QRect, so touching rectangles pass and
        // any overlap fails; a 64-wide button at x 0 has right() 63 and passes beside a title
        // starting at 64.
        EXPECT_LT(at(button).right(), at(title).left()) << button;
        EXPECT_LT(at(title).bottom(), at(text).top()) << title;
    }
    // The sections are stacked top to bottom in the order scan, next steps, help.
    EXPECT_LT(at("btnScan").bottom(), at("btnNext").top());
    EXPECT_LT(at("btnNext").bottom(), at("btnHelp").top());
    EXPECT_EQ(at("iconCanvas").size(), QSize(128, 128));
    EXPECT_EQ(at("appNameCanvas").size(), QSize(420, 128));
}

// Scanning can be turned off before the window exists; the Scan button and menu item follow.
TEST(MainWindow, DisableAndEnableScanning) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    // No main window exists yet, so the one found afterwards must have been made by the
    // TheMainWindow call.
    ASSERT_EQ(app.ExistingMainWindow(), nullptr);

    // TheMainWindow makes the window on demand without showing it, which is why it is still hidden
    // below.
    app.TheMainWindow().DisableScanning();
    MainWindow* window = app.ExistingMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->ScanningEnabled());
    EXPECT_FALSE(ScanButton(window)->isEnabled());
    // While disabled, the icon is rendered in Disabled mode and must match its own disabled
    // picture.
    EXPECT_TRUE(
        ShowsPicture(ScanButton(window), QStringLiteral("imgSearchDisabled.png"), QIcon::Disabled));
    MainMenuBar* bar = app.MenuBar();
    EXPECT_FALSE(bar->Item(QStringLiteral("ScannerScan"))->isEnabled());
    // Only the Scan item follows the switch; the snapshot and log items stay enabled.
    EXPECT_TRUE(bar->Item(QStringLiteral("ScannerSnapshot"))->isEnabled());
    EXPECT_TRUE(bar->Item(QStringLiteral("ScannerOpenLog"))->isEnabled());

    window->EnableScanning();
    EXPECT_TRUE(window->ScanningEnabled());
    EXPECT_TRUE(bar->Item(QStringLiteral("ScannerScan"))->isEnabled());
    EXPECT_TRUE(ShowsPicture(ScanButton(window), QStringLiteral("imgSearch.png"), QIcon::Normal));
    // Enabling again keeps the same window rather than making a new one.
    EXPECT_EQ(&app.TheMainWindow(), window);
}

// An error that the scan raises is shown and logged; the window stays as it was.
TEST(MainWindow, ScanErrorIsShownAndLogged) {
    // One case makes no scanner; the other makes one over an empty resources folder, so no
    // signatures load. Each detail text is expected verbatim in both the message and the log.
    const struct {
        bool makeScanner;
        QString detail;
    } cases[] = {
        {false, "RuntimeException (-1) - The scanner has not been made."},
        // A scanner whose signatures could not be loaded.
        {true, "RuntimeException (-1) - Adware signatures missing, unable to perform scan.\n\n"
               "CAdwareScanner.Scan"},
    };
    for (const auto& test : cases) {
        FakeUserInterface ui;
        AppFixture fixture(&ui);
        QTemporaryDir emptyResources;
        fixture.options.folders->resources = FileItem(emptyResources.path());
        App app(fixture.options);
        if (test.makeScanner) {
            app.CreateScanner();
        }
        MainWindow* window = &app.TheMainWindow();
        // Drops messages raised during setup so only the two scan attempts are counted.
        ui.messages.clear();
        ConsoleCapture console;
        // Through the menu item and through the button alike.
        app.MenuBar()->Item(QStringLiteral("ScannerScan"))->trigger();
        ScanButton(window)->click();
        // The menu item and the button must each raise the same message, hence two identical
        // entries; the message joins heading and detail with a blank line, while the log line
        // joins them with " : ".
        EXPECT_EQ(
            ui.messages,
            QStringList(2, QStringLiteral("Unknown error in scanning process\n\n") + test.detail));
        // Filtering keeps only the scan error lines and ignores other console output.
        EXPECT_EQ(
            console.Lines().filter(QStringLiteral("Unknown error in scanning process")),
            QStringList(2, QStringLiteral("Unknown error in scanning process : ") + test.detail));
        // The failed scans must not leave scanning disabled.
        EXPECT_TRUE(window->ScanningEnabled());
    }
}

// Runs twice, once closing through the File menu's Close Window item and once closing the window
// directly, each with a fresh app; both must request quitting with exit code 0 and hide the
// window.
TEST(MainWindow, ClosingItQuitsTheApplication) {
    for (const bool byMenu : {true, false}) {
        FakeUserInterface ui;
        AppFixture fixture(&ui);
        App app(fixture.options);
        app.TheMainWindow().show();
        // Shows that the quit request below comes from the close and not from setup.
        ASSERT_FALSE(app.QuitRequested());
        if (byMenu) {
            app.MenuBar()->Item(QStringLiteral("FileClose"))->trigger();
        } else {
            app.TheMainWindow().close();
        }
        EXPECT_TRUE(app.QuitRequested()) << (byMenu ? "Close Window" : "close button");
        EXPECT_EQ(app.ExitCode(), 0);
        EXPECT_FALSE(app.TheMainWindow().isVisible());
    }
}

TEST(MainWindow, HelpButtonOpensTheDocumentation) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    QTemporaryDir resources; // without the documentation
    fixture.options.folders->resources = FileItem(resources.path());
    App app(fixture.options);
    // With no documentation in the resources folder, one click must raise exactly one generic
    // error message.
    app.TheMainWindow().findChild<QToolButton*>(QStringLiteral("btnHelp"))->click();
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Unknown error opening documentation.")});
}
