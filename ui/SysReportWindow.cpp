// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SysReportWindow.h"

#include "logging/RuntimeException.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "ui/DesktopActions.h"
#include "ui/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

// The report is gathered before `show()`, so a failed gather closes a window the user never saw.
// The pointer is then dropped in favour of null because `Event_Open` has already closed it.
SysReportWindow* SysReportWindow::ShowNew(DesktopActions& actions) {
    auto* window = new SysReportWindow(actions);
    if (!window->Event_Open()) {
        return nullptr;
    }
    window->show();
    return window;
}

SysReportWindow::SysReportWindow(DesktopActions& actions)
    : QWidget(nullptr, Qt::Window), pActions(actions) {
    // With no parent the window is top-level, and once closed it deletes itself, so the caller
    // keeps no ownership.
    setAttribute(Qt::WA_DeleteOnClose);
    // `setWindowFlags` replaces the flags passed to the QWidget constructor, adding the minimise
    // and maximise buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setWindowTitle(QStringLiteral("System Snapshot"));

    btnSubmitReport = new QPushButton(QStringLiteral("Submit to Blue Lantern"), this);
    btnSubmitReport->setObjectName(QStringLiteral("btnSubmitReport"));

    txtReport = new QPlainTextEdit(this);
    txtReport->setObjectName(QStringLiteral("txtReport"));
    txtReport->setAccessibleName(QStringLiteral("System report"));
    txtReport->setReadOnly(true);
    txtReport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long paths break anywhere rather than push the text sideways.
    txtReport->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    txtReport->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Folder listings line up in columns only in a fixed-width font.
    txtReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    btnSave = new QPushButton(QStringLiteral("Save Report"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));

    btnCopy = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    // Accessible names are copied from the captions as they are now; the copy button's later
    // "Copied" caption leaves its name unchanged.
    for (QPushButton* button : {btnSave, btnCopy, btnSubmitReport}) {
        button->setAccessibleName(button->text());
    }
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 14, 20, 12);
    buttons->setSpacing(12);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCopy);
    buttons->addStretch();
    buttons->addWidget(btnSubmitReport);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(buttons);
    column->addWidget(txtReport, 1);
    // The 650×600 size is only preferred: it is applied on the first show and shrunk to fit the
    // screen.
    WindowFit::OpenAt(this, QSize(650, 600));

    connect(btnSave, &QPushButton::clicked, this, &SysReportWindow::btnSave_Action);
    connect(btnCopy, &QPushButton::clicked, this, &SysReportWindow::btnCopy_Action);
    connect(btnSubmitReport, &QPushButton::clicked, this, &SysReportWindow::btnSubmitReport_Action);

    // File > Close closes the report window that is in front, not the application's main window.
    pCloseAction = new QAction(QStringLiteral("Close Window"), this);
    pCloseAction->setObjectName(QStringLiteral("FileClose"));
    pCloseAction->setShortcut(QKeySequence::Close);
    // With `WindowShortcut`, the shortcut fires only while this window is the active one, so each
    // snapshot window closes only itself.
    pCloseAction->setShortcutContext(Qt::WindowShortcut);
    addAction(pCloseAction);
    connect(pCloseAction, &QAction::triggered, this, &QWidget::close);
}

SysReportWindow::~SysReportWindow() = default;

bool SysReportWindow::Event_Open() {
    try {
        // The inner catch restores the cursor for any exception, even one that is not a
        // `std::exception`, then rethrows. The outer catch takes only `std::exception`; anything
        // else leaves this method with the cursor already restored.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QString report;
        try {
            report = pActions.SystemReport();
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        // The text area is filled only after the gather succeeds, so a failure leaves it empty.
        txtReport->setPlainText(report);
        return true;
    } catch (const std::exception& error) {
        pActions.UI().ShowMessage(QStringLiteral("Unknown error gathering system information.") +
                                  Text::Gap() + RuntimeExceptionExtensions::Message(error));
        close();
        return false;
    }
}

void SysReportWindow::btnSave_Action() {
    const QString path = pActions.UI().AskSaveFileName(
        QStringLiteral("Purgewell System Report"), QStringLiteral("text/plain"),
        {QStringLiteral("txt"), QStringLiteral("text")});
    // An empty path means the user cancelled the save dialog.
    if (path.isEmpty()) {
        return;
    }
    // Written beside the chosen file and put in its place only when complete, so a failed save
    // never leaves half a report or spoils the file it was to replace.
    QSaveFile file(path);
    const QByteArray text = txtReport->toPlainText().toUtf8();
    // These are short-circuited, so a short write counts as a failure just as a failed open or
    // commit does. The reason is read from the same QSaveFile before it goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        const QString reason = file.errorString();
        pActions.UI().ShowMessage(
            QStringLiteral("Unable to save the report.") + Text::Gap() +
            QStringLiteral("The file \"%1\" could not be written: %2").arg(path, reason));
    }
}

void SysReportWindow::btnCopy_Action() {
    // The copy takes the text area's contents, which is the report gathered at open.
    pActions.UI().CopyToClipboard(txtReport->toPlainText());
    // The button says that it copied, for a moment, then reads as before.
    const QString caption = QStringLiteral("Copy to Clipboard");
    btnCopy->setText(QStringLiteral("Copied"));
    btnCopy->setAccessibleDescription(QStringLiteral("The report was copied to the clipboard."));
    // The timer uses the button as its context, so it is dropped if the button is gone. Each click
    // starts its own timer, and every one restores the same caption; the accessible description is
    // left set.
    QTimer::singleShot(2000, btnCopy, [button = btnCopy, caption] { button->setText(caption); });
}

void SysReportWindow::btnSubmitReport_Action() {
    // A report cannot be submitted until a scan has been done in this session, as `HasDoneScan`
    // reports it.
    if (!pActions.HasDoneScan()) {
        pActions.UI().ShowMessage(QStringLiteral("Your computer has not been scanned!") +
                                  Text::Gap() +
                                  QStringLiteral("Please scan your computer for adware before "
                                                 "submitting a report to Blue Lantern."));
        return;
    }
    // Only a yes answer goes on; any other answer returns without sending.
    const bool ready = pActions.UI().AskYesNo(
        QStringLiteral("Be sure you are ready to submit a report!") + Text::Gap() +
            QStringLiteral("Before sending your report to Blue Lantern, please consult the FAQ in "
                           "the Purgewell help. Reports should only be sent if you have exhausted "
                           "all other solutions and are still having ad problems. Are you ready "
                           "to send your report now?"),
        DefaultAnswer::None);
    if (!ready) {
        return;
    }
    // The send window receives the text exactly as shown.
    pActions.ShowReportSendWindow(txtReport->toPlainText());
}
