// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QPointer>

class CButtonLink;
class DesktopActions;
class MainMenuBar;
class QAbstractButton;
class QLabel;
class QToolButton;

// The application's home: its icon, name and version, links to the product's and the maker's web
// sites, and the Scan, Next Steps and Help buttons. The desktop session makes one, on first use;
// closing it quits the application.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Made hidden; it shows `menuBar` and answers its Scan, Take System Snapshot and Close Window
    // items.
    MainWindow(DesktopActions& actions, MainMenuBar* menuBar);
    ~MainWindow() override;

    void Scan();
    // Opens a new system report window; each use opens another.
    void TakeSnapshot();
    void DisableScanning();
    void EnableScanning();
    bool ScanningEnabled() const;
    // Opens the menu bar's first menu, for the keyboard (F10).
    void OpenMenuBar();

protected:
    void closeEvent(QCloseEvent* event) override;

    void btnScan_Action();
    void btnNext_Action();
    void btnHelp_Action();
    void UpdateMenus();

    QToolButton* btnScan;
    QToolButton* btnNext;
    QToolButton* btnHelp;
    QLabel* labelAboutInfo;
    CButtonLink* Label9;
    CButtonLink* Label91;

private:
    DesktopActions& pActions;
    QPointer<MainMenuBar> pMenuBar;
};
