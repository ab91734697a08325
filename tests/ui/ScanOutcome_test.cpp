// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop tells the user from the data a scan returns.
#include "support/FakeUserInterface.h"

#include "platform/ScanCoverage.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "scanner/ScanResult.h"
#include "ui/ScanOutcome.h"

#include <gtest/gtest.h>

namespace {
const QString kNothingFound = QStringLiteral(
    "message: No adware found!\n\nIf you are still having ad problems, see the FAQ in the "
    "Purgewell documentation for further options.  (Click the Get Help button to view the "
    "documentation.)");
const QString kLogProblem = QStringLiteral("Error logging detected adware: -1\n\nThere was a "
                                           "problem logging the adware detections.");

// Each case builds a ScanResult by hand and lists, in order, every event the fake interface must
// record when ScanOutcome::Present reports it. Comparing the whole list catches an extra or
// missing message as well as wrong wording.
TEST(ScanOutcome, EachOutcomeIsToldInTheDesktopsWords) {
    // One group is shared by both cases that find adware, so each of them expects a detection
    // event with a count of 1.
    const auto found = std::make_shared<CAdwareDetectionGroup>(QStringLiteral("X"));
    const struct {
        const char* name;
        ScanResult result;
        QStringList events;
    } cases[] = {
        {"clean", [] { ScanResult r; r.completed = true; return r; }(), {kNothingFound}},
        {"partial, nothing found: no all-clear",
         [] {
             ScanResult r;
             r.completed = true;
             r.partial = true;
             // A single gap is enough to mark the result partial. The expected text then keeps "No
             // adware found!" but puts the sentence about unread places before the FAQ advice, in
             // place of the plain all-clear in kNothingFound.
             r.gaps.push_back({ScanCoverage::GapKind::CouldNotRead, QStringLiteral("/h/L"),
                               QStringLiteral("Permission denied")});
             return r;
         }(),
         {QStringLiteral("message: No adware found!\n\nSome places could not be read or were not "
                         "fully searched; the scan log lists them.\n\nIf you are still having ad "
                         "problems, see the FAQ in the Purgewell documentation for further "
                         "options.  (Click the Get Help button to view the documentation.)")}},
        {"found",
         [&] {
             ScanResult r;
             r.completed = true;
             r.groups = {found};
             return r;
         }(),
         {QStringLiteral("detected: 1 groups")}},
        {"cancelled: never clean",
         [] {
             ScanResult r;
             // Completed stays false here, and the expected message says the scan cannot tell
             // whether adware is present rather than reporting the system clean.
             r.cancelled = true;
             return r;
         }(),
         {QStringLiteral("message: Scan cancelled\n\nThe scan was stopped before it finished, so "
                         "it cannot tell whether adware is present. Scan again to check the "
                         "whole system.")}},
        {"error",
         [] {
             ScanResult r;
             r.error = QStringLiteral("window failed");
             return r;
         }(),
         {QStringLiteral("message: window failed")}},
        {"the log's problem comes first",
         [&] {
             ScanResult r;
             r.completed = true;
             // When a log problem and a finding come together, the expected events show the log
             // message first and the detection count second.
             r.logProblem = kLogProblem;
             r.groups = {found};
             return r;
         }(),
         {QStringLiteral("message: ") + kLogProblem, QStringLiteral("detected: 1 groups")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake interface for each case, so events from an earlier case cannot carry over
        // into the comparison.
        FakeUserInterface ui;
        ScanOutcome::Present(ui, c.result);
        EXPECT_EQ(ui.events, c.events);
    }
}
} // namespace
