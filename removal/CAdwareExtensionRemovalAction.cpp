// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareExtensionRemovalAction.h"

#include "extensions/CBrowserExtension.h"
#include "extensions/CChromeExtension.h"
#include "extensions/CFirefoxExtension.h"
#include "extensions/CSafariAppExtension.h"
#include "extensions/CSafariExtension.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "removal/RemovalContext.h"

#include <QStringList>

using RuntimeExceptionExtensions::ErrorLine;

CAdwareExtensionRemovalAction::CAdwareExtensionRemovalAction(
    RemovalContext& context, const QString& adwareName,
    const std::vector<std::shared_ptr<CBrowserExtension>>& extensions)
    : CAdwareRemovalAction(context, adwareName) {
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
            // An app extension goes with its application: the application is what moves.
            if (auto* appExtension = dynamic_cast<CSafariAppExtension*>(extension.get())) {
                const QString application = appExtension->GetHostApplication().NativePath();
                if (!paths.contains(application)) {
                    paths << application;
                }
                continue;
            }
            const FileItem file = extension->GetFile();
            if (file) {
                paths << file.NativePath();
            }
            // A proxy file that named the add-on's folder goes with it.
            if (auto* firefox = dynamic_cast<CFirefoxExtension*>(extension.get());
                firefox && firefox->GetProxyFile()) {
                paths << firefox->GetProxyFile().NativePath();
            }
            // The packed file an external entry names is moved with it, so it is shown with it.
            if (auto* chrome = dynamic_cast<CChromeExtension*>(extension.get())) {
                const FileItem external = chrome->GetExternalExtensionFile();
                if (external && chrome->GetExternalExtensionIdentity().known) {
                    paths << external.NativePath();
                }
            }
        }
        const QString joined = paths.join(QStringLiteral(" , "));
        return pPlaceLabel.isEmpty() ? joined : pPlaceLabel + QStringLiteral(": ") + joined;
    } catch (const std::exception& error) {
        Console::Write(
            ErrorLine(error, QStringLiteral("CAdwareExtensionRemovalAction.Description")));
        return {};
    }
}

// --- removal ----------------------------------------------------------------------------------
namespace {
// The browser an extension belongs to: the one its collection named, else the one its kind
// stands for.
QString BrowserOf(const CBrowserExtension& extension) {
    if (!extension.GetBrowser().isEmpty()) {
        return extension.GetBrowser();
    }
    if (dynamic_cast<const CSafariExtension*>(&extension)) {
        return QStringLiteral("Safari");
    }
    if (dynamic_cast<const CFirefoxExtension*>(&extension)) {
        return QStringLiteral("Firefox");
    }
    if (dynamic_cast<const CChromeExtension*>(&extension)) {
        return QStringLiteral("Google Chrome");
    }
    return {};
}
} // namespace

// Nothing moves here: the files join the removal list, and the browsers they belong to are
// noted so that the removal run can ask for them to be quit first.
void CAdwareExtensionRemovalAction::Remove() {
    try {
        for (const auto& extension : pAdwareExtensions) {
            if (!extension) {
                continue;
            }
            if (auto* appExtension = dynamic_cast<CSafariAppExtension*>(extension.get())) {
                RemoveAppExtension(*appExtension);
                continue;
            }
            pContext.IsRemovingExtensionOf(BrowserOf(*extension), true);
            if (auto* chrome = dynamic_cast<CChromeExtension*>(extension.get())) {
                // Exactly the file the scan found and showed, and only while it is still that file.
                const FileItem external = chrome->GetExternalExtensionFile();
                if (external) {
                    RemoveFile(external, chrome->GetExternalExtensionIdentity());
                }
            }
            if (auto* firefox = dynamic_cast<CFirefoxExtension*>(extension.get())) {
                RemoveFile(firefox->GetProxyFile());
            }
            RemoveFile(extension->GetFile());
        }
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareExtensionRemovalAction.Remove")));
    }
}

void CAdwareExtensionRemovalAction::RemoveAppExtension(CSafariAppExtension& extension) {
    pContext.IsRemovingExtensionOf(BrowserOf(extension), true);
    // One application may carry several of the extensions found: it is quit and handed over once.
    const FileItem application = extension.GetHostApplication();
    if (!application || pContext.PathIsInRemovalList(application.NativePath())) {
        return;
    }
    // The application carries the extension and may be running it: it is asked to quit before
    // it moves, as an application named by a file finding is. One that will not quit does not
    // keep its file from being moved.
    QuitApplication(application, extension.GetHostApplicationIdentity());
    RemoveFile(application, extension.GetHostApplicationIdentity());
}
