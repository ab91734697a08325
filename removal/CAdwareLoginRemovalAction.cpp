#include "removal/CAdwareLoginRemovalAction.h"

#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "scanner/CAdwareScanner.h"

using RuntimeExceptionExtensions::ErrorLine;

CAdwareLoginRemovalAction::CAdwareLoginRemovalAction(CAdwareScanner& scanner,
                                                     const QString& adwareName,
                                                     const QString& loginItemName)
    : CAdwareRemovalAction(scanner, adwareName), pLoginItemName(loginItemName) {}

// Tested against the login items read at the start of the scan in progress, so no script runs
// per item. A name that is part of another item's name counts as present.
bool CAdwareLoginRemovalAction::Exists() const {
    try {
        const QString loginItems = pScanner.GetLoginItemsFromLastScan();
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
// Placeholder body until the removal issue lands.
void CAdwareLoginRemovalAction::Remove() {}
