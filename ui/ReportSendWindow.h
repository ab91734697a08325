// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class CButtonLink;
class DesktopActions;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The last step before a report goes to the maker: what to try first, which browsers show the
// problem, and a description; Send hands subject and body to the mail program. The desktop session
// keeps one such window at a time; after a send or Cancel the next use starts afresh.
class ReportSendWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportSendWindow(DesktopActions& actions);

    // The report to send; a newer one replaces it and keeps the description typed so far.
    void SetReportText(const QString& text) { pReportText = text; }
    QString ReportText() const { return pReportText; }
    // Shows the window modally and returns when it has closed; the window then deletes itself.
    // While it is up already, only brings it to the front.
    void ShowModal();

    static QString PlaceholderText() { return QStringLiteral("Enter problem description..."); }

    QPlainTextEdit* CommentText() const { return txtReportComment; }
    QCheckBox* SafariBox() const { return chkSafari; }
    QCheckBox* ChromeBox() const { return chkChrome; }
    QCheckBox* FirefoxBox() const { return chkFirefox; }
    QPushButton* SubmitButton() const { return btnSubmit; }
    QPushButton* CancelButton() const { return btnCancel; }
    QPushButton* HelpButton() const { return btnHelp; }

    ~ReportSendWindow() override;

protected:
    // The directions in `page`, which scrolls, and the buttons below it.
    void LayOut(QWidget* page);
    void txtReportComment_Open();
    void btnSubmit_Action();
    void btnCancel_Action();
    void btnHelp_Action();

    DesktopActions& pActions;
    QString pReportText;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    CButtonLink* Label5 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* chkSafari = nullptr;
    QCheckBox* chkChrome = nullptr;
    QCheckBox* chkFirefox = nullptr;
    QPlainTextEdit* txtReportComment = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSubmit = nullptr;
};
