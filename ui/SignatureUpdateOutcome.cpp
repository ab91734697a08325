// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SignatureUpdateOutcome.h"

#include "platform/Text.h"
#include "signatures/SignatureUpdateResult.h"

// The version is formatted once for every branch, and the offline case is checked first, so it
// speaks even when the result also names a failure.
QString SignatureUpdateOutcome::Message(const SignatureUpdateResult& result, bool offline) {
    const QString version = QString::number(result.version);
    if (offline) {
        // Started with --offline, the run asks the server nothing: the update cannot have run.
        QString text = QStringLiteral("Signature updates are off") + Text::Gap() +
                       QStringLiteral("Purgewell was started with --offline, so it does not "
                                      "download signatures in this run.");
        // A version of zero or below is not named, so the offline text then says only that updates
        // are off.
        if (result.version > 0) {
            text += QStringLiteral(" The signatures in use are version ") + version +
                    QStringLiteral(".");
        }
        return text;
    }
    // Any one of these gives the empty string: a failure listed in `notUpdated`, scanning
    // disabled, or no usable version. For example, version 0 with `Downloaded` still returns
    // empty.
    if (!result.notUpdated.isEmpty() || result.scanningDisabled || result.version <= 0) {
        return {};
    }
    if (result.change == SignatureUpdateResult::Change::Downloaded) {
        return QStringLiteral("Adware signatures updated") + Text::Gap() +
               QStringLiteral("Version ") + version +
               QStringLiteral(" of the adware signatures is now installed.");
    }
    // Any change other than `Downloaded` is told as already up to date.
    return QStringLiteral("Adware signatures are up to date") + Text::Gap() +
           QStringLiteral("Version ") + version +
           QStringLiteral(" of the adware signatures is installed.");
}
