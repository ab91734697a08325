// SPDX-License-Identifier: GPL-3.0-or-later
#include "signatures/SignatureUpdateResult.h"
#include "ui/SignatureUpdateOutcome.h"

#include <gtest/gtest.h>

namespace {
using Change = SignatureUpdateResult::Change;

// Fills only the four fields these cases vary. An empty notUpdated and a false scanningDisabled
// are the values of a run where the store had nothing to report.
SignatureUpdateResult Result(Change change, qint32 version, const QString& notUpdated = {},
                             bool scanningDisabled = false) {
    SignatureUpdateResult result;
    result.change = change;
    result.version = version;
    result.notUpdated = notUpdated;
    result.scanningDisabled = scanningDisabled;
    return result;
}

// Offline with version 0, this is the whole message. With an installed version it is followed by "
// The signatures in use are version 41.", as in the offline case below.
const QString kOff = QStringLiteral("Signature updates are off\n\nPurgewell was started with "
                                    "--offline, so it does not download signatures in this run.");

// An empty expected string means Message must return nothing. Online, that holds whenever
// notUpdated is set, whether or not scanning is disabled. Offline, the off notice is given even
// when notUpdated is set.
TEST(SignatureUpdateOutcome, SaysWhatTheUpdateLeftInstalledOrNothingAfterAFailure) {
    const struct {
        const char* name;
        SignatureUpdateResult result;
        bool offline;
        QString said;
    } cases[] = {
        {"downloaded", Result(Change::Downloaded, 42), false,
         "Adware signatures updated\n\nVersion 42 of the adware signatures is now installed."},
        {"already current", Result(Change::None, 41), false,
         "Adware signatures are up to date\n\nVersion 41 of the adware signatures is installed."},
        {"shipped pair installed", Result(Change::InstalledShipped, 7), false,
         "Adware signatures are up to date\n\nVersion 7 of the adware signatures is installed."},
        // The store told these as they happened; a second message would contradict it.
        {"server unreachable", Result(Change::None, 41, "Unable to check for updates."), false, ""},
        {"no usable signatures", Result(Change::None, 0, "Signature file is corrupt.", true), false,
         ""},
        {"offline", Result(Change::None, 41), true,
         kOff + " The signatures in use are version 41."},
        {"offline without signatures", Result(Change::None, 0, "Unable to download.", true), true,
         kOff},
    };
    for (const auto& c : cases) {
        // The case name is streamed into the failure output, because these cases use no
        // SCOPED_TRACE.
        EXPECT_EQ(SignatureUpdateOutcome::Message(c.result, c.offline), c.said) << c.name;
    }
}
} // namespace
