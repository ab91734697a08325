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
#include <algorithm>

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
// What moves of one copy, as the finding lists it: its own file or folder, the proxy file that
// named a Firefox add-on's folder, the packed file an external entry names; for an app extension,
// its application.
QStringList PathsOf(CBrowserExtension& extension) {
    if (auto* appExtension = dynamic_cast<CSafariAppExtension*>(&extension)) {
        return {appExtension->GetHostApplication().NativePath()};
    }
    QStringList paths;
    if (const FileItem file = extension.GetFile()) {
        paths << file.NativePath();
    }
    if (auto* firefox = dynamic_cast<CFirefoxExtension*>(&extension);
        firefox && firefox->GetProxyFile()) {
        paths << firefox->GetProxyFile().NativePath();
    }
    if (auto* chrome = dynamic_cast<CChromeExtension*>(&extension)) {
        const FileItem external = chrome->GetExternalExtensionFile();
        if (external && chrome->GetExternalExtensionIdentity().known) {
            paths << external.NativePath();
        }
    }
    return paths;
}

// What people know the extension by: its own name, else its id. Read while the scan makes the
// finding, so showing it later reads nothing.
QString NameOf(CBrowserExtension& extension) {
    const QString name = extension.GetName().trimmed();
    return name.isEmpty() ? extension.GetId().trimmed() : name;
}

// The steps of one copy, settled now: what each file is now is what may move.
void AddSteps(CBrowserExtension& extension, std::vector<RemovalStep>& steps) {
    if (auto* appExtension = dynamic_cast<CSafariAppExtension*>(&extension)) {
        AddApplication(*appExtension, steps);
        return;
    }
    const QString browser = BrowserOf(extension);
    if (auto* chrome = dynamic_cast<CChromeExtension*>(&extension)) {
        // Exactly the file the scan found and showed, and only while it is still that file.
        AddFile(browser, chrome->GetExternalExtensionFile(),
                chrome->GetExternalExtensionIdentity(), steps);
    }
    if (auto* firefox = dynamic_cast<CFirefoxExtension*>(&extension)) {
        const FileItem proxy = firefox->GetProxyFile();
        AddFile(browser, proxy, proxy ? FileIdentity::Of(proxy.NativePath()) : FileIdentity(),
                steps);
    }
    const FileItem file = extension.GetFile();
    AddFile(browser, file, file ? FileIdentity::Of(file.NativePath()) : FileIdentity(), steps);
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
            const size_t firstStep = pSteps.size();
            AddSteps(*extension, pSteps);
            AddItem(extension, firstStep);
        }
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareExtensionRemovalAction.Steps")));
    }
}

CAdwareExtensionRemovalAction::CAdwareExtensionRemovalAction(
    const CAdwareExtensionRemovalAction& whole, const Item& item)
    : CAdwareRemovalAction(whole), pAdwareExtensions(item.extensions), pItems({item}),
      pPlaceLabel(whole.pPlaceLabel), pSteps(item.steps) {}

void CAdwareExtensionRemovalAction::AddItem(const std::shared_ptr<CBrowserExtension>& extension,
                                            size_t firstStep) {
    const QStringList paths = PathsOf(*extension);
    // A copy with no file of its own (gone, or never found) has nothing to show or move.
    if (paths.isEmpty()) {
        return;
    }
    std::vector<RemovalStep> steps(pSteps.begin() + static_cast<std::ptrdiff_t>(firstStep),
                                   pSteps.end());
    // A copy that moves nothing of its own rides on an item already listed (another app
    // extension of the same application): it is that item.
    if (steps.empty()) {
        for (Item& item : pItems) {
            const bool shared = std::any_of(paths.begin(), paths.end(), [&](const QString& path) {
                return item.paths.contains(path);
            });
            if (shared) {
                item.extensions.push_back(extension);
                return;
            }
        }
    }
    pItems.push_back(Item{NameOf(*extension), BrowserOf(*extension), extension->GetProfile(),
                          paths, {extension}, std::move(steps)});
}

std::vector<std::shared_ptr<CAdwareExtensionRemovalAction>>
CAdwareExtensionRemovalAction::OnePerItem() const {
    std::vector<std::shared_ptr<CAdwareExtensionRemovalAction>> split;
    split.reserve(pItems.size());
    for (const Item& item : pItems) {
        // The constructor of an item is not public, so make_shared cannot reach it.
        split.push_back(std::shared_ptr<CAdwareExtensionRemovalAction>(
            new CAdwareExtensionRemovalAction(*this, item)));
    }
    return split;
}

QString CAdwareExtensionRemovalAction::Description() const {
    try {
        QStringList paths;
        for (const auto& extension : pAdwareExtensions) {
            const QStringList own = PathsOf(*extension);
            // An app extension goes with its application: the application is what moves.
            if (dynamic_cast<const CSafariAppExtension*>(extension.get())) {
                for (const QString& application : own) {
                    if (!paths.contains(application)) {
                        paths << application;
                    }
                }
                continue;
            }
            paths << own;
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
