// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the menu bar.
#include "support/AppTestSupport.h"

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

namespace {
QToolButton* ScanButton(MainWindow* window) {
    return window->findChild<QToolButton*>(QStringLiteral("btnScan"));
}

bool ShowsPicture(QToolButton* button, const QString& pictureName, QIcon::Mode mode) {
    const QPixmap picture = ResourcePicture::Get(pictureName);
    return !picture.isNull() &&
           button->icon().pixmap(picture.size(), mode).toImage() == picture.toImage();
}
} // namespace

TEST(MainMenuBar, HoldsEveryItemWithItsCaptionAndShortcut) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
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
         "Scanner",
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
         "Help",
         {{"AppAbout", "About Purgewell", {}},
          {"AppUpdates", "Check for Updates", {}},
          {"HelpHelp", "Purgewell Documentation", command(Qt::Key_Question)},
          {"UntitledSeparator0", "-", {}},
          {"HelpSupport", "Contact Purgewell Support", {}}}},
    };
    MainMenuBar* bar = app.MenuBar();
    const QList<QAction*> barActions = bar->actions();
    ASSERT_EQ(barActions.size(), 4);
    for (int m = 0; m < 4; ++m) {
        const auto& expected = menus[m];
        QMenu* menu = barActions[m]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), QString::fromLatin1(expected.menu));
        EXPECT_EQ(menu->title(), QString::fromLatin1(expected.menuCaption));
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), expected.items.size()) << expected.menu;
        for (int i = 0; i < items.size(); ++i) {
            const auto& [name, caption, shortcut] = expected.items[i];
            EXPECT_EQ(items[i]->objectName(), name);
            EXPECT_EQ(items[i]->isSeparator() ? QStringLiteral("-") : items[i]->text(), caption)
                << name.toStdString();
            EXPECT_EQ(items[i]->shortcut(), shortcut) << name.toStdString();
            EXPECT_TRUE(items[i]->isVisible()) << name.toStdString();
        }
    }
    // On the Mac these move into the application menu.
    EXPECT_EQ(bar->Item(QStringLiteral("AppAbout"))->menuRole(), QAction::AboutRole);
    EXPECT_EQ(bar->Item(QStringLiteral("AppUpdates"))->menuRole(),
              QAction::ApplicationSpecificRole);
    EXPECT_EQ(bar->Item(QStringLiteral("FileQuit"))->menuRole(), QAction::QuitRole);
}

TEST(MainWindow, ShowsItsControlsWhereTheyBelong) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    MainWindow* window = &app.TheMainWindow();
    window->show();
    QWidget* content = window->centralWidget();
    EXPECT_EQ(content->size(), QSize(600, 581));
    EXPECT_EQ(window->menuBar(), app.MenuBar());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Purgewell"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    const struct {
        const char* name;
        QRect place; // in the window's content
        QString text;
    } controls[] = {
        {"GroupBox1", {20, 225, 560, 104}, {}},
        {"btnScan", {40, 245, 64, 64}, {}},
        {"Label1", {116, 245, 170, 20}, "Scan for Adware"},
        {"Label2",
         {116, 273, 444, 36},
         "Scans your system for any known adware, then gives you information about the adware "
         "found and removes it for you."},
        {"btnNext", {40, 361, 64, 64}, {}},
        {"Label3", {116, 361, 170, 20}, "Next Steps"},
        {"Label4",
         {116, 389, 444, 36},
         "Additional resources if your problem has not been solved after scanning and removing "
         "anything found."},
        {"btnHelp", {40, 477, 64, 64}, {}},
        {"Label6", {116, 477, 170, 20}, "Get Help"},
        {"Label7", {116, 505, 444, 36}, "Opens the Purgewell documentation."},
        {"iconCanvas", {20, 14, 128, 128}, {}},
        {"appNameCanvas", {160, 14, 420, 128}, {}},
        {"labelAboutInfo", {233, 154, 347, 52}, {}},
        {"Label9", {20, 154, 201, 20}, {}},
        {"Label91", {20, 186, 186, 20}, {}},
    };
    for (const auto& control : controls) {
        auto* widget = content->findChild<QWidget*>(QString::fromLatin1(control.name));
        ASSERT_NE(widget, nullptr) << control.name;
        const QRect place(widget->mapTo(content, QPoint(0, 0)), widget->size());
        EXPECT_EQ(place, control.place) << control.name;
        if (!control.text.isEmpty()) {
            EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), control.text) << control.name;
        }
    }
    const QString about = content->findChild<QLabel*>(QStringLiteral("labelAboutInfo"))->text();
    EXPECT_TRUE(about.startsWith(QStringLiteral("Version ") + AppVersion::Long() + "\n\n"))
        << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("Blue Lantern")));
    EXPECT_TRUE(ShowsPicture(ScanButton(window), QStringLiteral("imgSearch.png"), QIcon::Normal));
}

// Scanning can be turned off before the window exists; the Scan button and menu item follow.
TEST(MainWindow, DisableAndEnableScanning) {
    FakeUserInterface ui;
    AppFixture fixture(&ui);
    App app(fixture.options);
    ASSERT_EQ(app.ExistingMainWindow(), nullptr);

    app.TheMainWindow().DisableScanning();
    MainWindow* window = app.ExistingMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->ScanningEnabled());
    EXPECT_FALSE(ScanButton(window)->isEnabled());
    EXPECT_TRUE(
        ShowsPicture(ScanButton(window), QStringLiteral("imgSearchDisabled.png"), QIcon::Disabled));
    MainMenuBar* bar = app.MenuBar();
    EXPECT_FALSE(bar->Item(QStringLiteral("ScannerScan"))->isEnabled());
    EXPECT_TRUE(bar->Item(QStringLiteral("ScannerSnapshot"))->isEnabled());
    EXPECT_TRUE(bar->Item(QStringLiteral("ScannerOpenLog"))->isEnabled());

    window->EnableScanning();
    EXPECT_TRUE(window->ScanningEnabled());
    EXPECT_TRUE(bar->Item(QStringLiteral("ScannerScan"))->isEnabled());
    EXPECT_TRUE(ShowsPicture(ScanButton(window), QStringLiteral("imgSearch.png"), QIcon::Normal));
    EXPECT_EQ(&app.TheMainWindow(), window);
}

// An error that the scan raises is shown and logged; the window stays as it was.
TEST(MainWindow, ScanErrorIsShownAndLogged) {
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
        ui.messages.clear();
        ConsoleCapture console;
        // Through the menu item and through the button alike.
        app.MenuBar()->Item(QStringLiteral("ScannerScan"))->trigger();
        ScanButton(window)->click();
        EXPECT_EQ(
            ui.messages,
            QStringList(2, QStringLiteral("Unknown error in scanning process\n\n") + test.detail));
        EXPECT_EQ(
            console.Lines().filter(QStringLiteral("Unknown error in scanning process")),
            QStringList(2, QStringLiteral("Unknown error in scanning process : ") + test.detail));
        EXPECT_TRUE(window->ScanningEnabled());
    }
}

TEST(MainWindow, ClosingItQuitsTheApplication) {
    for (const bool byMenu : {true, false}) {
        FakeUserInterface ui;
        AppFixture fixture(&ui);
        App app(fixture.options);
        app.TheMainWindow().show();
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
    app.TheMainWindow().findChild<QToolButton*>(QStringLiteral("btnHelp"))->click();
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Unknown error opening documentation.")});
}
