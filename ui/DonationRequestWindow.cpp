// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DonationRequestWindow.h"

#include "config/AppConfig.h"
#include "platform/UserInterface.h"
#include "ui/DesktopActions.h"
#include "ui/WindowFit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

QString DonationRequestWindow::DonationPageURL() {
    return AppConfig::ServerPageURL(QStringLiteral("/buynow.php"));
}

// The flags keep a title bar but leave out Qt::WindowCloseButtonHint, so the window has no close
// box; Donate, Not Now and Escape are the ways out.
DonationRequestWindow::DonationRequestWindow(DesktopActions& actions)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      pActions(actions) {
    setObjectName(QStringLiteral("DonationRequestWindow"));
    setWindowTitle(QStringLiteral("Support Purgewell Development"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Purgewell is \"donationware\""), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Plain text, so the quotation marks and any markup-like characters show as written.
    Label1->setTextFormat(Qt::PlainText);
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

    btnDonate = new QPushButton(QStringLiteral("Donate"), this);
    btnDonate->setObjectName(QStringLiteral("btnDonate"));
    btnDonate->setAccessibleName(btnDonate->text());
    // Donate is the default button, so Enter donates; turning off auto-default stops Not Now from
    // taking Enter over when it gets the focus.
    btnDonate->setDefault(true);

    btnNotNow = new QPushButton(QStringLiteral("Not Now"), this);
    btnNotNow->setObjectName(QStringLiteral("btnNotNow"));
    btnNotNow->setAccessibleName(btnNotNow->text());
    btnNotNow->setAutoDefault(false);

    chkAlreadyDonated = new QCheckBox(QStringLiteral("I already donated"), this);
    chkAlreadyDonated->setObjectName(QStringLiteral("chkAlreadyDonated"));
    chkAlreadyDonated->setAccessibleName(chkAlreadyDonated->text());

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(chkAlreadyDonated);
    buttons->addStretch();
    buttons->addWidget(btnNotNow);
    buttons->addWidget(btnDonate);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 20);
    column->setSpacing(12);
    column->addWidget(Label1);
    // Stretch factor 1 gives the wrapped explanation the spare height when the window grows.
    column->addWidget(Label2, 1);
    column->addLayout(buttons);
    WindowFit::OpenAt(this, QSize(500, 150));

    connect(btnDonate, &QPushButton::clicked, this, &DonationRequestWindow::btnDonate_Action);
    connect(btnNotNow, &QPushButton::clicked, this, &DonationRequestWindow::btnNotNow_Action);
    connect(chkAlreadyDonated, &QCheckBox::toggled, this,
            &DonationRequestWindow::chkAlreadyDonated_Action);
}

DonationRequestWindow::~DonationRequestWindow() = default;

// The accessible name was copied from the text, not bound to it, so it is set again after each
// relabel: ticked shows "Dismiss", unticked "Not Now".
void DonationRequestWindow::chkAlreadyDonated_Action() {
    btnNotNow->setText(chkAlreadyDonated->isChecked() ? QStringLiteral("Dismiss")
                                                      : QStringLiteral("Not Now"));
    btnNotNow->setAccessibleName(btnNotNow->text());
}

// Records only when the box is ticked; an unticked box records nothing and leaves the earlier
// state as it was.
void DonationRequestWindow::RememberDonatedState() {
    if (!chkAlreadyDonated->isChecked()) {
        return;
    }
    pActions.RecordDonation();
}

void DonationRequestWindow::btnDonate_Action() {
    // The page opens first; the donation is then recorded if ticked, and only after that does the
    // dialog close.
    pActions.UI().OpenURL(DonationPageURL());
    RememberDonatedState();
    // The flag is set before accept(), so a close event that arrives while the dialog ends is
    // accepted by closeEvent rather than ignored.
    pClosingByButton = true;
    accept();
}

void DonationRequestWindow::btnNotNow_Action() {
    RememberDonatedState();
    pClosingByButton = true;
    accept();
}

// Escape and any other reject path run Not Now, so a ticked box is still recorded, and the dialog
// ends through accept() with an Accepted result rather than Rejected.
void DonationRequestWindow::reject() {
    btnNotNow_Action();
}

// A close request that no button started, such as one from the window system, is ignored; once
// pClosingByButton is set it is never cleared.
void DonationRequestWindow::closeEvent(QCloseEvent* event) {
    // No close box: the window closes only through its buttons.
    if (pClosingByButton) {
        event->accept();
    } else {
        event->ignore();
    }
}
