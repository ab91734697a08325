// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class CButtonLink;
class QAction;
class QLabel;

// "About Purgewell": the icon, the version, the loaded signature file's version and family count,
// and the product's site. One window at a time; the numbers are read when it opens.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    // Opens the window, or brings the open one to the front.
    static AboutWindow* Instance();
    static AboutWindow* ExistingInstance();
    ~AboutWindow() override;

protected:
    AboutWindow();
    void lblAboutInfo_Open();
    void lblSigsVersion_Open();
    void lblAdwareCount_Open();

    QWidget* iconCanvas = nullptr;
    QLabel* lblAboutInfo = nullptr;
    QLabel* lblSigsVersion = nullptr;
    QLabel* lblAdwareCount = nullptr;
    CButtonLink* Label9 = nullptr;
    QAction* pCloseAction = nullptr;
};
