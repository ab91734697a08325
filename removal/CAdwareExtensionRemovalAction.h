// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "removal/CAdwareRemovalAction.h"

#include <memory>
#include <vector>

class CBrowserExtension;

// The installed browser extensions that one signature item matched.
class CAdwareExtensionRemovalAction : public CAdwareRemovalAction {
public:
    CAdwareExtensionRemovalAction(
        const QString& adwareName,
        const std::vector<std::shared_ptr<CBrowserExtension>>& extensions);

    Kind kind() const override { return Kind::Extension; }

    bool Exists() const override { return !pAdwareExtensions.empty(); }
    QString Description() const override;
    // Per copy: its packed file (an external entry's), a Firefox proxy file, then its own file or
    // folder, each with its browser, which is asked to quit first. A Safari app extension's
    // application is asked to quit and moved, once however many of its extensions were found.
    std::vector<RemovalStep> Steps() const override;

    const std::vector<std::shared_ptr<CBrowserExtension>>& Extensions() const {
        return pAdwareExtensions;
    }
    // Where one copy of an extension was found ("Google Chrome, profile Default, profile
    // folder"), shown before its paths; empty for a set matched by name or content.
    void SetPlaceLabel(const QString& label) { pPlaceLabel = label; }

protected:
    std::vector<std::shared_ptr<CBrowserExtension>> pAdwareExtensions;
    QString pPlaceLabel;
    // The steps, settled when the finding is made: what each file was then is what may move.
    std::vector<RemovalStep> pSteps;
};
