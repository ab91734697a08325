// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class DesktopActions;
class QCheckBox;
class QLabel;
class QPushButton;

// Asks for a donation at start-up until the user says they have donated. Modal, without a close
// box: it closes through Donate or Not Now, and either records the donation when the box is ticked.
class DonationRequestWindow : public QDialog {
    Q_OBJECT
public:
    // The desktop session shows it modally, one at a time.
    explicit DonationRequestWindow(DesktopActions& actions);
    ~DonationRequestWindow() override;

    QPushButton* DonateButton() const { return btnDonate; }
    QPushButton* NotNowButton() const { return btnNotNow; }
    QCheckBox* AlreadyDonatedBox() const { return chkAlreadyDonated; }

    static QString DonationPageURL();

    // Escape is Not Now.
    void reject() override;

protected:
    void btnDonate_Action();
    void btnNotNow_Action();
    void chkAlreadyDonated_Action();
    void RememberDonatedState();
    void closeEvent(QCloseEvent* event) override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* btnDonate = nullptr;
    QPushButton* btnNotNow = nullptr;
    QCheckBox* chkAlreadyDonated = nullptr;

private:
    DesktopActions& pActions;
    bool pClosingByButton = false;
};
