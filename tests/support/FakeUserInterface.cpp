// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeUserInterface.h"

namespace {
// Progress reporter returned by CreateProgressWindow. It writes straight into the fake's events
// list and cancelProgress slot through references, so its lines appear among the fake's other
// events in call order. It must not outlive the FakeUserInterface that made it.
class RecordingProgress : public ProgressReporter {
public:
    RecordingProgress(QStringList& events, std::function<void()>& cancel)
        : pEvents(events), pCancel(cancel) {}
    using ProgressReporter::StartWithMessage;
    void StartWithMessage(const QString& title, const QString& message, int maximum) override {
        pEvents << QStringLiteral("progress start: %1 | %2 | %3")
                       .arg(title, message, QString::number(maximum));
    }
    void IncrementBar(const QString& message) override {
        pEvents << QStringLiteral("progress step: ") + message;
    }
    void Close() override { pEvents << QStringLiteral("progress close"); }
    void OfferCancel(std::function<void()> cancel) override {
        pEvents << QStringLiteral("progress cancellable");
        // Replaces any callback offered earlier, so cancelProgress always holds the most recent
        // one.
        pCancel = std::move(cancel);
    }

private:
    QStringList& pEvents;
    std::function<void()>& pCancel;
};
} // namespace

void FakeUserInterface::ShowMessage(const QString& text) {
    events << QStringLiteral("message: ") + text;
    messages << text;
}

bool FakeUserInterface::AskYesNo(const QString& text, DefaultAnswer defaultAnswer) {
    // Only DefaultAnswer::No gets its own label; every other default value is logged as "no
    // default".
    events << QStringLiteral("question (%1): %2")
                  .arg(defaultAnswer == DefaultAnswer::No ? QStringLiteral("default No")
                                                          : QStringLiteral("no default"),
                       text);
    questions << text;
    // Scripted answers are used first in, first out, one per question, and an empty script answers
    // false. For example, QueueAnswer(true) followed by two questions returns true and then false.
    if (pAnswers.empty()) {
        return false;
    }
    const bool answer = pAnswers.front();
    pAnswers.pop_front();
    return answer;
}

void FakeUserInterface::ShowAlert(const QString& title, const QString& subject,
                                  const QString& message) {
    events << QStringLiteral("alert: %1 | %2 | %3").arg(title, subject, message);
}

std::unique_ptr<ProgressReporter> FakeUserInterface::CreateProgressWindow() {
    return std::make_unique<RecordingProgress>(events, cancelProgress);
}

void FakeUserInterface::DisableScanning() {
    events << QStringLiteral("disable scanning");
    scanningDisabled = true;
}

void FakeUserInterface::ShowDetectedAdware(
    const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups) {
    events << QStringLiteral("detected: %1 groups").arg(groups.size());
    detectedGroups = groups;
}

void FakeUserInterface::ShowRemovalFollowup() {
    events << QStringLiteral("followup");
}

QString FakeUserInterface::AskSaveFileName(const QString& suggestedName, const QString& typeName,
                                           const QStringList& extensions) {
    events << QStringLiteral("save dialog: %1 | %2 | %3")
                  .arg(suggestedName, typeName, extensions.join(u';'));
    // Queued names are used in the same first-in, first-out way as AskYesNo. With nothing queued,
    // the empty string returned stands for a cancelled dialog.
    if (pSaveFileNames.empty()) {
        return QString();
    }
    const QString path = pSaveFileNames.front();
    pSaveFileNames.pop_front();
    return path;
}

void FakeUserInterface::CopyToClipboard(const QString& text) {
    events << QStringLiteral("clipboard: ") + text;
}

void FakeUserInterface::OpenURL(const QString& url) {
    events << QStringLiteral("open url: ") + url;
}

bool FakeUserInterface::OpenFile(const FileItem& item) {
    events << QStringLiteral("open file: ") + item.NativePath();
    // The event is recorded whether or not openFileSucceeds is set.
    return openFileSucceeds;
}
