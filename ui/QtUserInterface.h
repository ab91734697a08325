// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UserInterface.h"

#include <QPointer>
#include <QString>

class AdwareRemovalFollowupWindow;
class DesktopWindows;

// The desktop application's user interface: the platform's standard message boxes, the
// application's own windows (the main and detection windows are the desktop session's, reached
// through `windows`), and the desktop's URL and file opening.
class QtUserInterface : public UserInterface {
public:
    // `home`: the home in use, where the Save dialog opens (the user's own, or --home's).
    QtUserInterface(DesktopWindows& windows, QString home);
    ~QtUserInterface() override;

    // A notice with OK. Text of the form "subject, blank line, explanation" shows the subject as
    // the box's main text and the explanation beneath it.
    void ShowMessage(const QString& text) override;
    // Yes and No; Return presses No, or nothing when there is no default.
    bool AskYesNo(const QString& text, DefaultAnswer defaultAnswer) override;
    void ShowAlert(const QString& title, const QString& subject, const QString& message) override;

    std::unique_ptr<ProgressReporter> CreateProgressWindow() override;
    void DisableScanning() override;

    void
    ShowDetectedAdware(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups) override;
    // Modal; a second request while one is up only brings it to the front.
    void ShowRemovalFollowup() override;
    // The follow-up window while it is up, else null.
    AdwareRemovalFollowupWindow* OpenFollowupWindow() const;

    void OpenURL(const QString& url) override;
    void OpenFile(const FileItem& item) override;

    // The Save dialog, in the home in use.
    QString AskSaveFileName(const QString& suggestedName, const QString& typeName,
                            const QStringList& extensions) override;
    void CopyToClipboard(const QString& text) override;

private:
    DesktopWindows& pWindows;
    QString pHome;
    QPointer<AdwareRemovalFollowupWindow> pFollowup;
};
