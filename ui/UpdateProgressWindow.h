// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/ProgressWindow.h"
#include "update/UpdaterUserInterface.h"

// The progress window of an update check or download: indeterminate while the size is unknown,
// then the share of the bytes received.
class UpdateProgressWindow : public ProgressWindow, public UpdateProgress {
    Q_OBJECT
public:
    UpdateProgressWindow();

    void Start(const QString& title, const QString& message) override;
    void SetProgress(qint64 received, qint64 total) override;
    void Close() override;

    int Value() const;
    int Maximum() const;
};
