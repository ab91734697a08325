// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
#include <vector>

class AdwareDetectionWindow;
class CAdwareDetectionGroup;
class CAdwareRemovalAction;
class HelperScripts;
class MainWindow;
class UserInterface;
struct SpecialFolders;

// What the loaded signatures say of themselves, as the About window shows it.
struct SignatureFacts {
    int version = 0;
    int families = 0;
};

// What the windows ask of the desktop session: the user interface they talk through, the
// commands they trigger and the facts they show. The session implements it and hands itself to
// each window it makes, so that no window reaches the application or the core's objects on its
// own.
class DesktopActions {
public:
    virtual ~DesktopActions() = default;

    virtual UserInterface& UI() = 0;
    // The session's folders (the home, the removals folder's Trash, the system root).
    virtual const SpecialFolders& Folders() const = 0;
    // The helper scripts, through which the browsers are asked to quit.
    virtual HelperScripts& Scripts() const = 0;

    // Scans the home and shows what was found; raises when no scan can start.
    virtual void Scan() = 0;
    // Opens a new system snapshot window.
    virtual void ShowSystemReport() = 0;
    // Opens the Next Steps window, or brings the open one to the front.
    virtual void ShowNextSteps() = 0;
    // Opens the documentation.
    virtual void OpenHelp() = 0;
    // Ends the run with `exitCode` once control returns to the event loop.
    virtual void Quit(int exitCode) = 0;

    virtual SignatureFacts LoadedSignatures() const = 0;
    virtual bool HasNetworkConnection() = 0;
    // Records that the user has donated.
    virtual void RecordDonation() = 0;

    // The system report of this moment; raises when it cannot be gathered.
    virtual QString SystemReport() = 0;
    virtual bool HasDoneScan() const = 0;
    // True while a scan's findings are shown and not yet removed or closed.
    virtual bool HasOpenResults() const = 0;
    // Shows the window that sends `report` to the maker, modally.
    virtual void ShowReportSendWindow(const QString& report) = 0;
    // Hands a mail to the mail program; raises when none could be asked.
    virtual void SendEmail(const QString& subject, const QString& body) = 0;

    // Removes `findings` (in this order) and offers the restart one of them asked for. False when
    // nothing was run (no scanner, or another removal holds the home): the user has been told.
    virtual bool
    RemoveFindings(const std::vector<std::shared_ptr<CAdwareRemovalAction>>& findings) = 0;
};

// The windows the Qt user interface shows on the core's behalf, held by the desktop session.
class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;
    // The one main window, made (hidden) on first use.
    virtual MainWindow& TheMainWindow() = 0;
    // The open detection window, else a new one, shown.
    virtual AdwareDetectionWindow& DetectionWindow() = 0;
};
