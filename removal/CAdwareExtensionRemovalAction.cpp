#include "removal/CAdwareExtensionRemovalAction.h"

#include "extensions/CBrowserExtension.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"

#include <QStringList>

using RuntimeExceptionExtensions::ErrorLine;

CAdwareExtensionRemovalAction::CAdwareExtensionRemovalAction(
    CAdwareScanner& scanner, const QString& adwareName,
    const std::vector<std::shared_ptr<CBrowserExtension>>& extensions)
    : CAdwareRemovalAction(scanner, adwareName) {
    // A null entry would make the finding "exist" with nothing to show or remove.
    for (const auto& extension : extensions) {
        if (extension) {
            pAdwareExtensions.push_back(extension);
        }
    }
}

QString CAdwareExtensionRemovalAction::Description() const {
    try {
        QStringList paths;
        for (const auto& extension : pAdwareExtensions) {
            const FileItem file = extension->GetFile();
            if (file) {
                paths << file.NativePath();
            }
        }
        return paths.join(QStringLiteral(" , "));
    } catch (const std::exception& error) {
        Console::Write(
            ErrorLine(error, QStringLiteral("CAdwareExtensionRemovalAction.Description")));
        return {};
    }
}

// --- removal ----------------------------------------------------------------------------------
// Placeholder body until the removal issue lands.
void CAdwareExtensionRemovalAction::Remove() {}
