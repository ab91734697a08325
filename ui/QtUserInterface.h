// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UserInterface.h"

#include <QPointer>
#include <QString>

#include <QStringList>
#include <functional>

class AdwareRemovalFollowupWindow;
class DesktopWindows;
struct RemovalResult;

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

    // While a removal runs, its notices and its request for the follow-up are kept back, so that
    // the person is told once, from the run's result, what moved and what stayed.
    void HoldRemovalNotices();
    // Tells what the run did: the follow-up listing every item (where it went or why it stayed)
    // when something moved or was reset; else one plain message naming why each item stayed;
    // else (a run stopped before any item) the notices kept back, as they were. Ends the hold.
    // `showRemovals` opens the removals folder, `undo` offers the run's items back. True when the
    // run's error was told with it.
    bool ShowRemovalOutcome(const RemovalResult& result, const std::function<void()>& showRemovals,
                            const std::function<void()>& undo);

    void OpenURL(const QString& url) override;
    bool OpenFile(const FileItem& item) override;

    // The Save dialog, in the home in use.
    QString AskSaveFileName(const QString& suggestedName, const QString& typeName,
                            const QStringList& extensions) override;
    void CopyToClipboard(const QString& text) override;

private:
    DesktopWindows& pWindows;
    QString pHome;
    QPointer<AdwareRemovalFollowupWindow> pFollowup;
    bool pHolding = false;
    bool pFollowupAsked = false;
    QStringList pHeldNotices;
};
