// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class DesktopActions;
class QAction;
class QPlainTextEdit;
class QPushButton;

// The system snapshot: a report built when the window opens, shown read-only, with commands to
// save it as a text file, copy it, or go on to submit it. Each snapshot opens a window of its own.
class SysReportWindow : public QWidget {
    Q_OBJECT
public:
    // Builds a report in a new window and shows it; the window deletes itself when closed. Null
    // when the report could not be gathered (the user has been told).
    static SysReportWindow* ShowNew(DesktopActions& actions);

    ~SysReportWindow() override;

    QPushButton* SubmitButton() const { return btnSubmitReport; }
    QPushButton* SaveButton() const { return btnSave; }
    QPushButton* CopyButton() const { return btnCopy; }
    QPlainTextEdit* ReportText() const { return txtReport; }
    QAction* CloseAction() const { return pCloseAction; }

protected:
    explicit SysReportWindow(DesktopActions& actions);

    // Gathers the report into the text area. False when it failed and the window closed.
    bool Event_Open();
    void btnSave_Action();
    void btnCopy_Action();
    void btnSubmitReport_Action();

    QPushButton* btnSubmitReport = nullptr;
    QPlainTextEdit* txtReport = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCopy = nullptr;
    QAction* pCloseAction = nullptr;
    DesktopActions& pActions;
};
