// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/ScanProgress.h"
#include "scanner/ScanResult.h"

#include <QObject>
#include <atomic>

class ProgressReporter;
class Session;

// A scan run on a worker thread while the user-interface thread goes on handling events: the
// scan's progress reaches the progress window through queued signals, and the window's Cancel
// button stops the scan at its next step.
class BackgroundScan : public QObject, public ScanProgress {
    Q_OBJECT
public:
    // Scans `session`'s home on a worker and waits for it in an event loop of its own, showing the
    // progress in `window`; gives the scan's result, or raises what the scan raised. Nothing else
    // may use `session` until it returns.
    static ScanResult Run(Session& session, ProgressReporter& window);

    // Called on the worker.
    void Started(int families) override;
    void ScanningFamily(const QString& name) override;
    void Finished() override {}
    bool CancelRequested() const override { return pCancelled.load(); }

signals:
    void StartedOn(int families);
    void FamilyBegun(const QString& name);

private:
    BackgroundScan() = default;
    std::atomic<bool> pCancelled{false};
};
