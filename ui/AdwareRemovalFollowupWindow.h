// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class CButtonLink;
class QLabel;
class QPushButton;

// The advice window after a successful removal: what to do next, and where to read more. Shown
// modally (QtUserInterface::ShowRemovalFollowup), until the user presses OK.
class AdwareRemovalFollowupWindow : public QDialog {
    Q_OBJECT
public:
    AdwareRemovalFollowupWindow();
    ~AdwareRemovalFollowupWindow() override;

    // The three pages the window links to.
    static QString InfectionPageURL();
    static QString PreventionPageURL();
    static QString UnsolvedPageURL();

    QPushButton* OKButton() const { return btnOK; }

    // Escape closes it as OK does.
    void reject() override;

protected:
    // Nor does a request to close it (the system's close shortcut) end it before OK.
    void closeEvent(QCloseEvent* event) override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    CButtonLink* Label5 = nullptr;
    CButtonLink* Label51 = nullptr;
    QLabel* Label6 = nullptr;
    CButtonLink* Label52 = nullptr;
    QPushButton* btnOK = nullptr;
};
