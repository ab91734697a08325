// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

class QAbstractButton;
class QLabel;
class QToolButton;
class CButtonLink;

// The application's home: its icon, name and version, links to the product's and the maker's web
// sites, and the Scan, Next Steps and Help buttons. There is one main window, created on first use;
// closing it quits the application.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The one main window, created (hidden) on first use.
    static MainWindow* Instance();
    static MainWindow* ExistingInstance();
    ~MainWindow() override;

    void Scan();
    // Opens a new system report window; each use opens another.
    void TakeSnapshot();
    void DisableScanning();
    void EnableScanning();
    bool ScanningEnabled() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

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
    MainWindow();
    bool pPlaced = false;
};
