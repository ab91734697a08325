// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/ScanProgress.h"

#include "platform/UserInterface.h"

// Every report checks pWindow first, so a window that the user interface did not make turns each
// report into nothing.
ProgressWindowScanProgress::ProgressWindowScanProgress(UserInterface& ui)
    : pWindow(ui.CreateProgressWindow()) {}

ProgressWindowScanProgress::~ProgressWindowScanProgress() {
    // Closing here covers a scan that never called Finished; Finished resets pWindow, so a second
    // call does nothing.
    Finished();
}

void ProgressWindowScanProgress::Started(int families) {
    if (pWindow) {
        pWindow->StartWithMessage(Title(), Beginning(), families);
    }
}

void ProgressWindowScanProgress::ScanningFamily(const QString& name) {
    if (pWindow) {
        pWindow->IncrementBar(Family(name));
    }
}

void ProgressWindowScanProgress::Finished() {
    if (pWindow) {
        pWindow->Close();
        pWindow.reset();
    }
}
