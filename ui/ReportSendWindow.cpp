// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ReportSendWindow.h"

#include "config/AppConfig.h"
#include "logging/RuntimeException.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "ui/CButtonLink.h"
#include "ui/DesktopActions.h"
#include "ui/WindowFit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

// When called while the window is already up (exec() runs its own event loop), it only raises the
// existing window instead of entering a second modal loop.
void ReportSendWindow::ShowModal() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // exec() blocks until btnSubmit_Action or btnCancel_Action ends the dialog. deleteLater keeps
    // the object valid until control is back in the event loop.
    exec();
    // Closed by Send or Cancel: the next use starts with a new window.
    deleteLater();
}

ReportSendWindow::ReportSendWindow(DesktopActions& actions) : pActions(actions) {
    // Movable modal, without close, minimise or zoom boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Send Report?"));
    // The directions scroll where the screen is too small for the window; the buttons stay.
    auto* page = new QWidget;
    // The page is handed to LayOut, which wraps it in WindowFit::Scrolling and keeps the buttons
    // outside it.
    page->setObjectName(QStringLiteral("directions"));

    // Every text is plain and word-wrapped, so nothing in it is read as markup, and long lines
    // follow the window's width.
    auto makeLabel = [page](const char* name, const QString& text) {
        auto* label = new QLabel(text, page);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    // Each checkbox takes its caption as its accessible name; btnSubmit_Action reads the same
    // caption back into the report.
    auto makeBox = [page](const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, page);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(caption);
        return box;
    };
    // Buttons are parented to the window, not the page, so they stay outside the scrolling area.
    auto makeButton = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(caption);
        // Return belongs to the description, never to a button.
        button->setAutoDefault(false);
        return button;
    };

    Label1 = makeLabel("Label1", QStringLiteral("STOP! Before sending, read these directions:"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    // Each bullet is a space, the bullet sign and a space, which indents the list slightly in the
    // plain-text label.
    const QString bullet = QStringLiteral(" \u2022 ");
    Label2 = makeLabel(
        "Label2",
        QStringLiteral("What you should do before sending a report:\n\n") + bullet +
            QStringLiteral("Scan and remove all adware, being sure to follow any directions\n") +
            bullet + QStringLiteral("Check to see if the ads are gone\n") + bullet +
            QStringLiteral("If the ads aren't gone, see the following web page:"));
    // The link's address comes from AppConfig; its shown text also serves as its accessible name.
    Label5 = new CButtonLink(AppConfig::ServerPageURL(QStringLiteral("/kb/unsolved.php")), page);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setAccessibleName(Label5->text());
    Label3 = makeLabel("Label3",
                       QStringLiteral("If you have done all these things and your ad problems "
                                      "have not been solved, you may have new adware. Please fill "
                                      "in the information below and send the report."));
    Label4 = makeLabel("Label4", QStringLiteral("Affected browsers:"));
    // Right-aligned so the caption sits against the first checkbox of its row.
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    chkSafari = makeBox("chkSafari", QStringLiteral("Safari"));
    chkChrome = makeBox("chkChrome", QStringLiteral("Chrome"));
    chkFirefox = makeBox("chkFirefox", QStringLiteral("Firefox"));

    txtReportComment = new QPlainTextEdit(page);
    txtReportComment->setObjectName(QStringLiteral("txtReportComment"));
    // The field is at least 100 pixels high; as the page's only stretching widget, it takes any
    // extra height.
    txtReportComment->setMinimumHeight(100);
    txtReportComment->setAccessibleName(QStringLiteral("Problem description"));
    // Tab moves on to the next control instead of typing a tab into the description.
    txtReportComment->setTabChangesFocus(true);

    // The buttons are created in layout order; the tab order set below differs from it.
    btnHelp = makeButton("btnHelp", QStringLiteral("Help"));
    btnCancel = makeButton("btnCancel", QStringLiteral("Cancel"));
    btnSubmit =
        makeButton("btnSubmit", QStringLiteral("Send Report With Mail"));

    LayOut(page);

    // Tab runs from the description to Send, then Cancel, then the three boxes and Help, so the
    // user goes from typing straight to sending.
    QWidget::setTabOrder(txtReportComment, btnSubmit);
    QWidget::setTabOrder(btnSubmit, btnCancel);
    QWidget::setTabOrder(btnCancel, chkSafari);
    QWidget::setTabOrder(chkSafari, chkChrome);
    QWidget::setTabOrder(chkChrome, chkFirefox);
    QWidget::setTabOrder(chkFirefox, btnHelp);

    connect(btnSubmit, &QPushButton::clicked, this, &ReportSendWindow::btnSubmit_Action);
    connect(btnCancel, &QPushButton::clicked, this, &ReportSendWindow::btnCancel_Action);
    connect(btnHelp, &QPushButton::clicked, this, &ReportSendWindow::btnHelp_Action);

    // Runs last, once the field exists and is laid out, so the focus it sets lands in the
    // description.
    txtReportComment_Open();
}

ReportSendWindow::~ReportSendWindow() = default;

void ReportSendWindow::LayOut(QWidget* page) {
    auto* browsers = new QHBoxLayout;
    browsers->setSpacing(12);
    browsers->addSpacing(41);
    browsers->addWidget(Label4);
    browsers->addWidget(chkSafari);
    browsers->addWidget(chkChrome);
    browsers->addWidget(chkFirefox);
    browsers->addStretch();
    auto* column = new QVBoxLayout(page);
    // No bottom margin: the buttons' row below brings its own 20-pixel margins.
    column->setContentsMargins(20, 14, 20, 0);
    column->setSpacing(12);
    // The directions in reading order: the heading, the steps, the link, then the request to fill
    // in the form.
    for (QWidget* part : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                          static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label3)}) {
        column->addWidget(part);
    }
    column->addLayout(browsers);
    column->addWidget(txtReportComment, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 20);
    buttons->setSpacing(12);
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnSubmit);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(12);
    // Stretch 1 gives any extra height to the scrolling page, while the buttons row keeps its
    // size.
    window->addWidget(WindowFit::Scrolling(page, this), 1);
    window->addLayout(buttons);
    // The window opens at 500 by 424 through WindowFit, once the layout is complete.
    WindowFit::OpenAt(this, QSize(500, 424));
}

void ReportSendWindow::txtReportComment_Open() {
    // A hint shown while the field is empty, never text of the user's that must be deleted first.
    txtReportComment->setPlaceholderText(PlaceholderText());
    txtReportComment->setFocus();
}

void ReportSendWindow::btnSubmit_Action() {
    const QString description = txtReportComment->toPlainText();
    // A description that is empty, or the same as the placeholder as Text::Same compares them, is
    // refused, and focus goes back to the field.
    if (description.isEmpty() || Text::Same(description, PlaceholderText())) {
        pActions.UI().ShowMessage(
            QStringLiteral("Please enter a description of the problem.") + Text::Gap() +
            QStringLiteral("The description should include details about what "
                           "you are seeing happen in your web browser(s)."));
        txtReportComment->setFocus();
        return;
    }
    QStringList browsers;
    // The captions of the ticked boxes are collected in this fixed order, whatever order they were
    // ticked in.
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
    // With the first and third boxes ticked and the description "Ads appear", the body is
    // "Affected browsers: " and those two captions joined by ", ", then a newline, "Ads appear", a
    // blank line, and pReportText.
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
    // The dialog is accepted even after a failure, so ShowModal returns and the window, with the
    // typed description, is deleted.
    accept();
}

void ReportSendWindow::btnCancel_Action() {
    // Cancel rejects the dialog; as with Send, ShowModal then deletes the window.
    reject();
}

void ReportSendWindow::btnHelp_Action() {
    pActions.OpenHelp();
}
