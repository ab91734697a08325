// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DonationRequestWindow.h"

#include "config/AppConfig.h"
#include "platform/UserInterface.h"
#include "ui/DesktopActions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

QString DonationRequestWindow::DonationPageURL() {
    return AppConfig::ServerPageURL(QStringLiteral("/buynow.php"));
}

DonationRequestWindow::DonationRequestWindow(DesktopActions& actions)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      pActions(actions) {
    setObjectName(QStringLiteral("DonationRequestWindow"));
    setWindowTitle(QStringLiteral("Support Purgewell Development"));
    setModal(true);
    setFixedSize(500, 150);

    Label1 = new QLabel(QStringLiteral("Purgewell is \"donationware\""), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(20, 14, 460, 20);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);

    Label2 = new QLabel(QStringLiteral("You may use Purgewell free for as long as you like. "
                                       "However, if the program is useful to you, a donation can "
                                       "help support its continued development and support."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setGeometry(20, 46, 460, 52);

    btnDonate = new QPushButton(QStringLiteral("Donate"), this);
    btnDonate->setObjectName(QStringLiteral("btnDonate"));
    btnDonate->setGeometry(400, 110, 80, 20);
    btnDonate->setDefault(true);

    btnNotNow = new QPushButton(QStringLiteral("Not Now"), this);
    btnNotNow->setObjectName(QStringLiteral("btnNotNow"));
    btnNotNow->setGeometry(308, 110, 80, 20);
    btnNotNow->setAutoDefault(false);

    chkAlreadyDonated = new QCheckBox(QStringLiteral("I already donated"), this);
    chkAlreadyDonated->setObjectName(QStringLiteral("chkAlreadyDonated"));
    chkAlreadyDonated->setGeometry(20, 110, 159, 20);

    connect(btnDonate, &QPushButton::clicked, this, &DonationRequestWindow::btnDonate_Action);
    connect(btnNotNow, &QPushButton::clicked, this, &DonationRequestWindow::btnNotNow_Action);
    connect(chkAlreadyDonated, &QCheckBox::toggled, this,
            &DonationRequestWindow::chkAlreadyDonated_Action);
}

DonationRequestWindow::~DonationRequestWindow() = default;

void DonationRequestWindow::chkAlreadyDonated_Action() {
    btnNotNow->setText(chkAlreadyDonated->isChecked() ? QStringLiteral("Dismiss")
                                                      : QStringLiteral("Not Now"));
}

void DonationRequestWindow::RememberDonatedState() {
    if (!chkAlreadyDonated->isChecked()) {
        return;
    }
    pActions.RecordDonation();
}

void DonationRequestWindow::btnDonate_Action() {
    pActions.UI().OpenURL(DonationPageURL());
    RememberDonatedState();
    pClosingByButton = true;
    accept();
}

void DonationRequestWindow::btnNotNow_Action() {
    RememberDonatedState();
    pClosingByButton = true;
    accept();
}

void DonationRequestWindow::reject() {
    btnNotNow_Action();
}

void DonationRequestWindow::closeEvent(QCloseEvent* event) {
    // No close box: the window closes only through its buttons.
    if (pClosingByButton) {
        event->accept();
    } else {
        event->ignore();
    }
}
