// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtUserInterface.h"

#include "removal/RemovalResult.h"

#include "platform/Text.h"
#include "ui/AdwareDetectionWindow.h"
#include "ui/AdwareRemovalFollowupWindow.h"
#include "ui/DesktopActions.h"
#include "ui/MainWindow.h"
#include "ui/MessageWindow.h"
#include "ui/ProgressWindow.h"
#include "ui/ResourcePicture.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <utility>

namespace {
// The explanation as Qt shows it. Qt guesses the format of an informative text on its own, so a
// text that looks like markup is handed over as markup that shows it literally: escaped, its line
// breaks kept. Texts from files and errors are never read as markup.
QString InformativeText(const QString& explanation) {
    // For an explanation such as "a < b" followed by a line break and "c", the label gets one
    // paragraph with "a &lt; b", and pre-wrap keeps the line break, so the text shows exactly as
    // written. The inline normal weight undoes the bold that PrepareBox's style sheet gives every
    // label of a subject-and-explanation box.
    return QStringLiteral("<p style=\"white-space:pre-wrap; font-weight:normal\">") +
           explanation.toHtmlEscaped() + QStringLiteral("</p>");
}

// The standard message box of the application: its icon, its name as the title, plain text.
void PrepareBox(QMessageBox& box, const QString& text) {
    box.setWindowTitle(QStringLiteral("Purgewell"));
    box.setTextFormat(Qt::PlainText);
    const QPixmap icon = ResourcePicture::AppIcon();
    // A null icon, from a missing or unreadable file, falls back to the standard information icon;
    // otherwise the application icon is scaled to 64 by 64.
    if (icon.isNull()) {
        box.setIcon(QMessageBox::Information);
    } else {
        box.setIconPixmap(icon.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // Subject and explanation, the way the desktop's alerts set them apart: the subject bold, the
    // explanation beneath it in the normal weight.
    const qsizetype gap = text.indexOf(Text::Gap());
    // The text is split only when the gap follows at least one character. For "Saved." + gap +
    // "Details", the subject is "Saved." and the explanation "Details". A text that starts with
    // the gap, or has none, is shown whole as plain text.
    if (gap > 0) {
        box.setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
        box.setText(text.left(gap));
        box.setInformativeText(InformativeText(text.mid(gap + Text::Gap().size())));
    } else {
        box.setText(text);
    }
}

// Plain buttons, as the desktop's alerts have them.
void FinishButtons(QMessageBox& box) {
    // Runs after the standard buttons are set, since only then does buttons() hold them.
    for (QAbstractButton* button : box.buttons()) {
        button->setIcon(QIcon());
    }
}
} // namespace

QtUserInterface::QtUserInterface(DesktopWindows& windows, QString home)
    : pWindows(windows), pHome(std::move(home)) {}

QtUserInterface::~QtUserInterface() = default;

void QtUserInterface::ShowMessage(const QString& text) {
    // During a removal's hold the notice is only queued; ShowRemovalOutcome later decides whether
    // it is shown.
    if (pHolding) {
        pHeldNotices << text;
        return;
    }
    // Parented to the active window, if there is one; exec() blocks until OK is pressed.
    QMessageBox box(QApplication::activeWindow());
    PrepareBox(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    FinishButtons(box);
    box.exec();
}

bool QtUserInterface::AskYesNo(const QString& text, DefaultAnswer defaultAnswer) {
    QMessageBox box(QApplication::activeWindow());
    PrepareBox(box, text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    FinishButtons(box);
    if (defaultAnswer == DefaultAnswer::No) {
        box.setDefaultButton(QMessageBox::No);
    } else {
        // No default at all: Return must not answer a question that has no safe side.
        for (QAbstractButton* button : box.buttons()) {
            if (auto* push = qobject_cast<QPushButton*>(button)) {
                push->setAutoDefault(false);
                push->setDefault(false);
            }
        }
    }
    box.exec();
    // Escape, closing the box or No all give false; only a click on Yes gives true.
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

void QtUserInterface::ShowAlert(const QString& title, const QString& subject,
                                const QString& message) {
    MessageWindow::ShowMessage(title, ResourcePicture::AppIcon(), subject, message);
}

std::unique_ptr<ProgressReporter> QtUserInterface::CreateProgressWindow() {
    return std::make_unique<ProgressWindow>();
}

void QtUserInterface::DisableScanning() {
    pWindows.TheMainWindow().DisableScanning();
}

void QtUserInterface::ShowDetectedAdware(
    const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups) {
    pWindows.DetectionWindow().ShowDetectedAdware(groups);
}

// Starts a fresh hold, so notices and follow-up requests from an earlier run are forgotten.
void QtUserInterface::HoldRemovalNotices() {
    pHolding = true;
    pFollowupAsked = false;
    pHeldNotices.clear();
}

bool QtUserInterface::ShowRemovalOutcome(const RemovalResult& result,
                                         const std::function<void()>& showRemovals,
                                         const std::function<void()>& undo) {
    // The hold ends before anything is shown, so the ShowMessage calls below display at once
    // instead of queueing again.
    pHolding = false;
    const QStringList held = std::exchange(pHeldNotices, {});
    const bool anythingDone = !result.moved.empty() || !result.reset.empty();
    // The follow-up is shown when something moved or was reset, or when a follow-up was requested
    // during the hold; the notices kept back are then not shown.
    if (anythingDone || pFollowupAsked) {
        if (pFollowup) {
            pFollowup->raise();
            return false;
        }
        // The window lives on the stack for its modal run; pFollowup is a QPointer and becomes
        // null again when the window is destroyed, so OpenFollowupWindow reports it only while it
        // is up.
        AdwareRemovalFollowupWindow window;
        window.ShowOutcome(result, showRemovals, undo);
        pFollowup = &window;
        window.exec();
        return false;
    }
    // Nothing was done but items stayed: one message gives the reasons, and true tells the caller
    // that its error was told with it.
    if (!result.stayed.empty()) {
        ShowMessage(AdwareRemovalFollowupWindow::NothingMovedText(result));
        return true;
    }
    // Only a run that stopped before any item reaches here; its kept notices are shown in the
    // order they came.
    for (const QString& notice : held) {
        ShowMessage(notice);
    }
    return false;
}

void QtUserInterface::ShowRemovalFollowup() {
    // While held, the request is only remembered; ShowRemovalOutcome answers it once the run ends.
    if (pHolding) {
        pFollowupAsked = true;
        return;
    }
    if (pFollowup) {
        pFollowup->raise();
        pFollowup->activateWindow();
        return;
    }
    // Opened without a run's outcome: ShowOutcome is not called on this path.
    AdwareRemovalFollowupWindow window;
    pFollowup = &window;
    window.exec();
}

AdwareRemovalFollowupWindow* QtUserInterface::OpenFollowupWindow() const {
    return pFollowup;
}

void QtUserInterface::OpenURL(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

bool QtUserInterface::OpenFile(const FileItem& item) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(item.NativePath()));
}

QString QtUserInterface::AskSaveFileName(const QString& suggestedName, const QString& typeName,
                                         const QStringList& extensions) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    // For typeName "Text" and extensions {"txt", "log"}, the filter reads "Text (*.txt *.log)";
    // the first extension is added to a name typed without one.
    dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(typeName, patterns.join(u' ')));
    if (!extensions.isEmpty()) {
        dialog.setDefaultSuffix(extensions.first());
    }
    // An empty home falls back to the user's own home folder.
    dialog.setDirectory(pHome.isEmpty() ? QDir::homePath() : pHome);
    dialog.selectFile(suggestedName);
    // Cancel, or an accepted dialog with no selected file, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().first();
}

void QtUserInterface::CopyToClipboard(const QString& text) {
    QApplication::clipboard()->setText(text);
}
