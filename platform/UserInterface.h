// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class CAdwareDetectionGroup;

// The progress window of one long operation, as the core sees it.
class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    // A maximum of 0 shows an indeterminate bar.
    virtual void StartWithMessage(const QString& title, const QString& message, int maximum) = 0;
    void StartWithMessage(const QString& title, const QString& message) {
        StartWithMessage(title, message, 0);
    }
    // Advances the bar by one; a non-empty message replaces the text.
    virtual void IncrementBar(const QString& message) = 0;
    virtual void Close() = 0;
    // Lets the user stop the operation: a Cancel button that calls `cancel` (on the user
    // interface's thread) when pressed. A window that cannot offer one ignores it.
    virtual void OfferCancel(std::function<void()> cancel) { static_cast<void>(cancel); }
};

// Holds the progress window of one operation and closes it exactly once, whichever way the
// operation ends; an empty holder closes nothing.
class ProgressWindowHolder {
public:
    ProgressWindowHolder() = default;
    ~ProgressWindowHolder() = default;
    ProgressWindowHolder(const ProgressWindowHolder&) = delete;
    ProgressWindowHolder& operator=(const ProgressWindowHolder&) = delete;

    void Hold(std::unique_ptr<ProgressReporter> window) { pWindow = std::move(window); }
    ProgressReporter* operator->() const { return pWindow.get(); }
    ProgressReporter& operator*() const { return *pWindow; }
    explicit operator bool() const { return static_cast<bool>(pWindow); }
    // Closes the window if one is held and lets go of it.
    void Close() {
        if (pWindow) {
            pWindow->Close();
            pWindow.reset();
        }
    }
    // Lets go of the window without closing it (one that never opened).
    void Release() { pWindow.reset(); }

private:
    std::unique_ptr<ProgressReporter> pWindow;
};

// Which button of a Yes/No question Return presses.
enum class DefaultAnswer { No, None };

// Everything the core asks of the user interface. The desktop application implements it with Qt
// widgets, the command line with the terminal, and tests with a scripted fake. The core never
// includes a widget.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // The standard message box: a notice with OK.
    virtual void ShowMessage(const QString& text) = 0;
    // The standard message box with Yes and No. True for Yes.
    virtual bool AskYesNo(const QString& text, DefaultAnswer defaultAnswer) = 0;
    // The application's own alert (icon, bold subject, message, OK).
    virtual void ShowAlert(const QString& title, const QString& subject,
                           const QString& message) = 0;

    virtual std::unique_ptr<ProgressReporter> CreateProgressWindow() = 0;

    // Main window: turn the Scan button and menu command off (creating the window if need be).
    virtual void DisableScanning() = 0;

    // Detection window: show the findings of a scan, grouped by family.
    virtual void
    ShowDetectedAdware(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups) = 0;
    // The advice window after a successful removal, modal.
    virtual void ShowRemovalFollowup() = 0;

    // The save-file dialog, offering files of one type (its name and its name extensions, the
    // first of which a name without one gets). The chosen path, or empty when the user cancelled.
    virtual QString AskSaveFileName(const QString& suggestedName, const QString& typeName,
                                    const QStringList& extensions) = 0;
    virtual void CopyToClipboard(const QString& text) = 0;

    virtual void OpenURL(const QString& url) = 0;
    // Opens a file or folder with its default application. False when nothing took it (no
    // application for it, no opener at all).
    virtual bool OpenFile(const FileItem& item) = 0;
};
