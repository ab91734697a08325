// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/DesktopActions.h"

#include <QWidget>

class CButtonLink;
class QAction;
class QLabel;

// "About Purgewell": the icon, the version, the loaded signature file's version and family count,
// and the product's site. The desktop session keeps one open at a time and reads the numbers when
// it opens one.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    // Made hidden; it deletes itself when closed.
    explicit AboutWindow(const SignatureFacts& signatures);
    ~AboutWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void lblAboutInfo_Open();
    void lblSigsVersion_Open();
    void lblAdwareCount_Open();

    QWidget* iconCanvas = nullptr;
    QLabel* lblAboutInfo = nullptr;
    QLabel* lblSigsVersion = nullptr;
    QLabel* lblAdwareCount = nullptr;
    CButtonLink* Label9 = nullptr;
    QAction* pCloseAction = nullptr;
    SignatureFacts pSignatures;
};
