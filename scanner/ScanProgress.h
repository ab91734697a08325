// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

class ProgressReporter;
class UserInterface;

// What a scan tells of its progress while it runs, and how it learns that it is to stop. The scan
// calls it from the thread it runs on: the desktop runs it on a worker and forwards each call to
// its window, the command line runs it in place.
class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    // The scan starts on `families` families of the signatures.
    virtual void Started(int families) = 0;
    // It starts on the family `name`.
    virtual void ScanningFamily(const QString& name) = 0;
    // It has ended, whichever way; called once, after a Started.
    virtual void Finished() = 0;
    // Asked between the steps of the scan; true ends it, reported as cancelled.
    virtual bool CancelRequested() const { return false; }
};

// The progress of a scan shown in a progress window of the user interface, in the words the
// application has always used: "Scanning for adware", "Beginning scan...", "Scanning for NAME".
class ProgressWindowScanProgress : public ScanProgress {
public:
    // Opens the window at once: a scan that cannot show its progress does not start.
    explicit ProgressWindowScanProgress(UserInterface& ui);
    ~ProgressWindowScanProgress() override;
    ProgressWindowScanProgress(const ProgressWindowScanProgress&) = delete;
    ProgressWindowScanProgress& operator=(const ProgressWindowScanProgress&) = delete;

    void Started(int families) override;
    void ScanningFamily(const QString& name) override;
    void Finished() override;

    static QString Title() { return QStringLiteral("Scanning for adware"); }
    static QString Beginning() { return QStringLiteral("Beginning scan..."); }
    static QString Family(const QString& name) { return QStringLiteral("Scanning for ") + name; }

private:
    std::unique_ptr<ProgressReporter> pWindow;
};
