// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update/Appcast.h"

#include <QString>
#include <memory>

// The progress window of an update check or download.
class UpdateProgress {
public:
    virtual ~UpdateProgress() = default;
    // Shown with a bar that moves without measuring anything until SetProgress knows a total.
    virtual void Start(const QString& title, const QString& message) = 0;
    // Bytes so far of `total`; a total of -1 keeps the bar indeterminate.
    virtual void SetProgress(qint64 received, qint64 total) = 0;
    virtual void Close() = 0;
};

// What the user chose in the update window.
enum class UpdateChoice { SkipThisVersion, RemindMeLater, InstallUpdate };

// The windows of the updater that the application's general user interface does not have. Its
// notices go through the general port's alert.
class UpdaterUserInterface {
public:
    virtual ~UpdaterUserInterface() = default;
    // The update window, modal: the new version, the release notes and the three choices.
    virtual UpdateChoice ShowUpdateWindow(const AppcastItem& update,
                                          const QString& currentVersion) = 0;
    virtual std::unique_ptr<UpdateProgress> CreateUpdateProgress() = 0;
};
