// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareExtensionRemovalAction.h"

#include "extensions/CBrowserExtension.h"
#include "extensions/CChromeExtension.h"
#include "extensions/CFirefoxExtension.h"
#include "extensions/CSafariAppExtension.h"
#include "extensions/CSafariExtension.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"

#include <QStringList>

using RuntimeExceptionExtensions::ErrorLine;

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

bool Planned(const std::vector<RemovalStep>& steps, const QString& path) {
    for (const RemovalStep& step : steps) {
        if (step.Moves() && step.path == path) {
            return true;
        }
    }
    return false;
}

// One file of a copy, as it is now, while the scan is making the finding; nothing seen, nothing to
// move: a file that appears later was never shown to the user.
void AddFile(const QString& browser, const FileItem& file, const FileIdentity& seen,
             std::vector<RemovalStep>& steps) {
    if (file && seen.known && !Planned(steps, file.NativePath())) {
        steps.push_back(RemovalStep::Extension(browser, file.NativePath(), seen));
    }
}

// The application carries the extension and may be running it: it is asked to quit before it
// moves, as an application named by a file finding is. One that will not quit does not keep its
// file from being moved.
void AddApplication(const CSafariAppExtension& extension, std::vector<RemovalStep>& steps) {
    const FileItem application = extension.GetHostApplication();
    const FileIdentity seen = extension.GetHostApplicationIdentity();
    if (!application || !seen.known || Planned(steps, application.NativePath())) {
        return;
    }
    RemovalStep quit = RemovalStep::Move(application.NativePath(), seen);
    quit.kind = RemovalStep::Kind::QuitApplication;
    steps.push_back(quit);
    steps.push_back(RemovalStep::Extension(BrowserOf(extension), application.NativePath(), seen));
}
} // namespace

CAdwareExtensionRemovalAction::CAdwareExtensionRemovalAction(
    const QString& adwareName, const std::vector<std::shared_ptr<CBrowserExtension>>& extensions)
    : CAdwareRemovalAction(adwareName) {
    // A null entry would make the finding "exist" with nothing to show or remove.
    for (const auto& extension : extensions) {
        if (extension) {
            pAdwareExtensions.push_back(extension);
        }
    }
    try {
        for (const auto& extension : pAdwareExtensions) {
            if (auto* appExtension = dynamic_cast<CSafariAppExtension*>(extension.get())) {
                AddApplication(*appExtension, pSteps);
                continue;
            }
            const QString browser = BrowserOf(*extension);
            if (auto* chrome = dynamic_cast<CChromeExtension*>(extension.get())) {
                // Exactly the file the scan found and showed, and only while it is still that
                // file.
                AddFile(browser, chrome->GetExternalExtensionFile(),
                        chrome->GetExternalExtensionIdentity(), pSteps);
            }
            if (auto* firefox = dynamic_cast<CFirefoxExtension*>(extension.get())) {
                const FileItem proxy = firefox->GetProxyFile();
                AddFile(browser, proxy,
                        proxy ? FileIdentity::Of(proxy.NativePath()) : FileIdentity(), pSteps);
            }
            const FileItem file = extension->GetFile();
            AddFile(browser, file, file ? FileIdentity::Of(file.NativePath()) : FileIdentity(),
                    pSteps);
        }
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareExtensionRemovalAction.Steps")));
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

std::vector<RemovalStep> CAdwareExtensionRemovalAction::Steps() const {
    return pSteps;
}
