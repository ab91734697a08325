// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UserInterface.h"

#include <QStringList>
#include <functional>

// The user interface of the command-line tool: messages go to standard error, questions get the
// answer the command chose (No unless told otherwise), and the detection window's findings are
// kept for the command to print.
class TerminalUserInterface : public UserInterface {
public:
    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString& text, DefaultAnswer defaultAnswer) override;
    void ShowAlert(const QString& title, const QString& subject, const QString& message) override;
    std::unique_ptr<ProgressReporter> CreateProgressWindow() override;
    void DisableScanning() override { pScanningDisabled = true; }
    void
    ShowDetectedAdware(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups) override {
        pDetectedGroups = groups;
    }
    void ShowRemovalFollowup() override { pRemovalSucceeded = true; }
    // A terminal has no dialog to choose a file with: the commands take files as arguments.
    QString AskSaveFileName(const QString&, const QString&, const QStringList&) override {
        return QString();
    }
    void CopyToClipboard(const QString&) override {}
    void OpenURL(const QString& url) override;
    bool OpenFile(const FileItem& item) override;

    // Who answers Yes/No questions; by default every question is answered No.
    void SetAnswerer(std::function<bool(const QString& question)> answerer) {
        pAnswerer = std::move(answerer);
    }
    bool ScanningDisabled() const { return pScanningDisabled; }
    const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& DetectedGroups() const {
        return pDetectedGroups;
    }
    bool RemovalSucceeded() const { return pRemovalSucceeded; }
    int MessageCount() const { return pMessageCount; }
    // The texts of the message boxes shown so far, in order.
    const QStringList& Messages() const { return pMessages; }

private:
    std::function<bool(const QString&)> pAnswerer;
    std::vector<std::shared_ptr<CAdwareDetectionGroup>> pDetectedGroups;
    bool pScanningDisabled = false;
    bool pRemovalSucceeded = false;
    int pMessageCount = 0;
    QStringList pMessages;
};
