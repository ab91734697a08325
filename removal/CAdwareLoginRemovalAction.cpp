// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareLoginRemovalAction.h"

#include "logging/RuntimeException.h"
#include "platform/AutostartEntries.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "removal/RemovalContext.h"
#include "scripts/HelperScripts.h"

using RuntimeExceptionExtensions::ErrorLine;

CAdwareLoginRemovalAction::CAdwareLoginRemovalAction(RemovalContext& context,
                                                     const QString& adwareName,
                                                     const QString& loginItemName)
    : CAdwareRemovalAction(context, adwareName), pLoginItemName(loginItemName) {}

// Tested against the login items read at the start of the scan in progress, so no script runs
// per item. A name that is part of another item's name counts as present.
bool CAdwareLoginRemovalAction::Exists() const {
    try {
        const QString loginItems = pContext.GetLoginItemsFromLastScan();
        if (loginItems.isEmpty() || pLoginItemName.isEmpty()) {
            return false;
        }
        return Text::Contains(loginItems, pLoginItemName);
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareLoginRemovalAction.Exists")));
        return false;
    }
}

QString CAdwareLoginRemovalAction::Description() const {
    return QStringLiteral("Login item named: ") + pLoginItemName;
}

// --- removal ----------------------------------------------------------------------------------
// On the Mac, System Events deletes the item. Elsewhere each autostart entry of that name moves
// into the removal folder at once, through the same checked folder as every other item.
QString CAdwareLoginRemovalAction::RemoveItem() {
#ifdef Q_OS_MACOS
    return pContext.Scripts().RemoveLoginItem(pLoginItemName);
#else
    QStringList failures;
    bool found = false;
    for (const AutostartEntries::Entry& entry : AutostartEntries::Of(pContext.Folders())) {
        if (!Text::Same(entry.name, pLoginItemName)) {
            continue;
        }
        found = true;
        const RemovalsFolder::Outcome outcome =
            pContext.MoveIntoRemovalFolder(entry.path, entry.identity);
        if (outcome.kind == RemovalsFolder::Outcome::Kind::Failed ||
            outcome.kind == RemovalsFolder::Outcome::Kind::NeedsAdministrator) {
            failures << QStringLiteral("Could not remove the login item \"%1\" (%2): %3")
                            .arg(pLoginItemName, FileItem(entry.path).Name(), outcome.reason);
        }
    }
    if (!found) {
        return QStringLiteral("There is no login item named \"%1\".").arg(pLoginItemName);
    }
    return failures.join(u'\n');
#endif
}

void CAdwareLoginRemovalAction::Remove() {
    pProblem.clear();
    try {
        const QString result = RemoveItem();
        if (result.isEmpty()) {
            return;
        }
        Console::Write(QStringLiteral("Error in CAdwareLoginRemovalAction.Remove : ") + result);
        pProblem = QStringLiteral("Unable to remove login item \"") + pLoginItemName + u'"' +
                   Text::Gap() + result;
        pContext.UI().ShowMessage(pProblem);
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareLoginRemovalAction.Remove")));
    }
}
