// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareLoginRemovalAction.h"

#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/Text.h"

CAdwareLoginRemovalAction::CAdwareLoginRemovalAction(const FindingContext& context,
                                                     const QString& adwareName,
                                                     const QString& loginItemName)
    : CAdwareRemovalAction(adwareName), pLoginItemName(loginItemName) {
    // Tested against the login items read at the start of the scan, so no script runs per item.
    // A name that is part of another item's name counts as present.
    pExists = !context.loginItems.isEmpty() && !pLoginItemName.isEmpty() &&
              Text::Contains(context.loginItems, pLoginItemName);
#ifndef Q_OS_MACOS
    // A Linux home's login items are its autostart entries: the ones shown by that name now, while
    // the scan makes the finding, are the ones that move (each only while it is still that file).
    if (pLoginItemName.isEmpty()) {
        return;
    }
    try {
        for (const AutostartEntries::Entry& entry : AutostartEntries::Of(context.folders)) {
            if (Text::Same(entry.name, pLoginItemName)) {
                pEntries.push_back(entry);
            }
        }
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CAdwareLoginRemovalAction.Constructor")));
    }
#endif
}

QString CAdwareLoginRemovalAction::Description() const {
    return QStringLiteral("Login item named: ") + pLoginItemName;
}

// --- removal ----------------------------------------------------------------------------------
// On the Mac, System Events deletes the item. Elsewhere each autostart entry of that name moves
// into the removal folder at once, through the same checked folder as every other item.
std::vector<RemovalStep> CAdwareLoginRemovalAction::Steps() const {
    RemovalStep step;
    step.kind = RemovalStep::Kind::RemoveLoginItem;
    step.name = pLoginItemName;
#ifdef Q_OS_MACOS
    return {step};
#else
    std::vector<RemovalStep> steps;
    for (const AutostartEntries::Entry& entry : pEntries) {
        step.path = entry.path;
        step.seen = entry.identity;
        steps.push_back(step);
    }
    if (steps.empty()) {
        steps.push_back(step);
    }
    return steps;
#endif
}
