// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ScanOutcome.h"

#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "scanner/ScanResult.h"

// Told in two steps: a problem with the scan log is shown by itself first, whatever else happened,
// and then exactly one further message follows. The order of the checks decides it: an error
// outranks a cancel flag, and a cancelled scan never reaches the all-clear even when `groups` is
// empty.
void ScanOutcome::Present(UserInterface& ui, const ScanResult& result) {
    if (!result.logProblem.isEmpty()) {
        ui.ShowMessage(result.logProblem);
    }
    if (!result.error.isEmpty()) {
        ui.ShowMessage(result.error);
    } else if (result.cancelled) {
        ui.ShowMessage(Cancelled());
    } else if (result.groups.empty()) {
        ui.ShowMessage(NothingFound(result.partial));
    } else {
        ui.ShowDetectedAdware(result.groups);
    }
}

// When `partial` is false, the note is an empty QString, so the headline runs straight into the
// gap before the FAQ advice.
QString ScanOutcome::NothingFound(bool partial) {
    // Nothing found where something could not be read is no all-clear.
    const QString partialNote =
        partial ? Text::Gap() + QStringLiteral("Some places could not be read or were not fully "
                                               "searched; the scan log lists them.")
                : QString();
    return QStringLiteral("No adware found!") + partialNote + Text::Gap() +
           QStringLiteral("If you are still having ad problems, see the FAQ in the Purgewell "
                          "documentation for further options.  (Click the Get Help button to "
                          "view the documentation.)");
}

QString ScanOutcome::Cancelled() {
    return QStringLiteral("Scan cancelled") + Text::Gap() +
           QStringLiteral("The scan was stopped before it finished, so it cannot tell whether "
                          "adware is present. Scan again to check the whole system.");
}
