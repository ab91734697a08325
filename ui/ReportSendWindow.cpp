// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ReportSendWindow.h"

#include "config/AppConfig.h"
#include "logging/RuntimeException.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "ui/CButtonLink.h"
#include "ui/DesktopActions.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

void ReportSendWindow::ShowModal() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    exec();
    // Closed by Send or Cancel: the next use starts with a new window.
    deleteLater();
}

ReportSendWindow::ReportSendWindow(DesktopActions& actions) : pActions(actions) {
    // Movable modal, without close, minimise or zoom boxes, and of a fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Send Report?"));
    setFixedSize(500, 424);

    auto makeLabel = [this](const char* name, const QString& text, const QRect& place) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(place);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    auto makeBox = [this](const char* name, const QString& caption, const QRect& place) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(place);
        return box;
    };
    auto makeButton = [this](const char* name, const QString& caption, const QRect& place) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(place);
        // Return belongs to the description, never to a button.
        button->setAutoDefault(false);
        return button;
    };

    Label1 = makeLabel("Label1", QStringLiteral("STOP! Before sending, read these directions:"),
                       QRect(20, 14, 460, 20));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    const QString bullet = QStringLiteral(" \u2022 ");
    Label2 = makeLabel(
        "Label2",
        QStringLiteral("What you should do before sending a report:\n\n") + bullet +
            QStringLiteral("Scan and remove all adware, being sure to follow any directions\n") +
            bullet + QStringLiteral("Check to see if the ads are gone\n") + bullet +
            QStringLiteral("If the ads aren't gone, see the following web page:"),
        QRect(20, 46, 460, 87));
    Label5 = new CButtonLink(AppConfig::ServerPageURL(QStringLiteral("/kb/unsolved.php")), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(20, 145, 460, 20);
    Label3 = makeLabel("Label3",
                       QStringLiteral("If you have done all these things and your ad problems "
                                      "have not been solved, you may have new adware. Please fill "
                                      "in the information below and send the report."),
                       QRect(20, 177, 460, 51));
    Label4 = makeLabel("Label4", QStringLiteral("Affected browsers:"), QRect(61, 240, 127, 20));
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    chkSafari = makeBox("chkSafari", QStringLiteral("Safari"), QRect(200, 240, 64, 20));
    chkChrome = makeBox("chkChrome", QStringLiteral("Chrome"), QRect(278, 240, 78, 20));
    chkFirefox = makeBox("chkFirefox", QStringLiteral("Firefox"), QRect(368, 240, 72, 20));

    txtReportComment = new QPlainTextEdit(this);
    txtReportComment->setObjectName(QStringLiteral("txtReportComment"));
    txtReportComment->setGeometry(20, 272, 460, 100);
    // Tab moves on to the next control instead of typing a tab into the description.
    txtReportComment->setTabChangesFocus(true);

    btnHelp = makeButton("btnHelp", QStringLiteral("Help"), QRect(20, 384, 80, 20));
    btnCancel = makeButton("btnCancel", QStringLiteral("Cancel"), QRect(224, 384, 80, 20));
    btnSubmit =
        makeButton("btnSubmit", QStringLiteral("Send Report With Mail"), QRect(316, 384, 164, 20));

    QWidget::setTabOrder(txtReportComment, btnSubmit);
    QWidget::setTabOrder(btnSubmit, btnCancel);
    QWidget::setTabOrder(btnCancel, chkSafari);
    QWidget::setTabOrder(chkSafari, chkChrome);
    QWidget::setTabOrder(chkChrome, chkFirefox);
    QWidget::setTabOrder(chkFirefox, btnHelp);

    connect(btnSubmit, &QPushButton::clicked, this, &ReportSendWindow::btnSubmit_Action);
    connect(btnCancel, &QPushButton::clicked, this, &ReportSendWindow::btnCancel_Action);
    connect(btnHelp, &QPushButton::clicked, this, &ReportSendWindow::btnHelp_Action);

    txtReportComment_Open();
}

ReportSendWindow::~ReportSendWindow() = default;

void ReportSendWindow::txtReportComment_Open() {
    // Selected, so that the first keystroke replaces it.
    txtReportComment->setPlainText(PlaceholderText());
    txtReportComment->selectAll();
    txtReportComment->setFocus();
}

void ReportSendWindow::btnSubmit_Action() {
    const QString description = txtReportComment->toPlainText();
    if (description.isEmpty() || Text::Same(description, PlaceholderText())) {
        pActions.UI().ShowMessage(
            QStringLiteral("Please enter a description of the problem.") + Text::Gap() +
            QStringLiteral("The description should include details about what "
                           "you are seeing happen in your web browser(s)."));
        txtReportComment->setFocus();
        txtReportComment->selectAll();
        return;
    }
    QStringList browsers;
    for (const QCheckBox* box : {chkSafari, chkChrome, chkFirefox}) {
        if (box->isChecked()) {
            browsers << box->text();
        }
    }
    if (browsers.isEmpty()) {
        pActions.UI().ShowMessage(
            QStringLiteral("Please indicate which browsers are affected.") + Text::Gap() +
            QStringLiteral("Please indicate which browsers are experiencing the problem. If you "
                           "do not use one of these three browsers, test with Safari and see if "
                           "the problem occurs there."));
        return;
    }
    const QString body = QStringLiteral("Affected browsers: ") +
                         browsers.join(QStringLiteral(", ")) + u'\n' + description + u'\n' + u'\n' +
                         pReportText;
    try {
        pActions.SendEmail(QStringLiteral("My system report"), body);
    } catch (const std::exception& error) {
        // Whether the mail leaves is the mail program's business; that none could be asked is
        // worth telling, or the user waits for a message that never comes.
        pActions.UI().ShowMessage(RuntimeExceptionExtensions::Message(error));
    }
    accept();
}

void ReportSendWindow::btnCancel_Action() {
    reject();
}

void ReportSendWindow::btnHelp_Action() {
    pActions.OpenHelp();
}
