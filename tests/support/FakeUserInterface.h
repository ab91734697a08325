// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UserInterface.h"

#include <QStringList>
#include <deque>

// A user interface for tests: records every event as a line of text and answers Yes/No questions
// from a script (No when the script is empty).
//
// Event lines: "message: TEXT", "question: TEXT" (with "default No" or "no default"),
// "alert: TITLE | SUBJECT | MESSAGE", "progress start: TITLE | MESSAGE | MAX", "progress step:
// MSG", "progress close", "progress cancellable", "disable scanning", "detected: N groups",
// "followup", "save dialog: NAME | TYPE | EXTENSIONS", "clipboard: TEXT", "open url: URL",
// "open file: PATH".
class FakeUserInterface : public UserInterface {
public:
    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString& text, DefaultAnswer defaultAnswer) override;
    void ShowAlert(const QString& title, const QString& subject, const QString& message) override;
    std::unique_ptr<ProgressReporter> CreateProgressWindow() override;
    void DisableScanning() override;
    void
    ShowDetectedAdware(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups) override;
    void ShowRemovalFollowup() override;
    QString AskSaveFileName(const QString& suggestedName, const QString& typeName,
                            const QStringList& extensions) override;
    void CopyToClipboard(const QString& text) override;
    void OpenURL(const QString& url) override;
    bool OpenFile(const FileItem& item) override;

    void QueueAnswer(bool yes) { pAnswers.push_back(yes); }
    // The path the next save dialog answers; empty, or none queued, cancels.
    void QueueSaveFileName(const QString& path) { pSaveFileNames.push_back(path); }

    QStringList events;
    QStringList messages;  // the texts of ShowMessage alone
    // What the Cancel button of the last progress window offering one does ("progress
    // cancellable"); empty when none was offered.
    std::function<void()> cancelProgress;
    QStringList questions; // the texts of AskYesNo alone
    std::vector<std::shared_ptr<CAdwareDetectionGroup>> detectedGroups;
    bool scanningDisabled = false;
    // When false, OpenFile records the event but answers that nothing took the file.
    bool openFileSucceeds = true;

private:
    std::deque<bool> pAnswers;
    std::deque<QString> pSaveFileNames;
};
