// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "removal/CAdwareRemovalAction.h"

#include <memory>
#include <vector>

class CBrowserExtension;
class CSafariAppExtension;

// The installed browser extensions that one signature item matched.
class CAdwareExtensionRemovalAction : public CAdwareRemovalAction {
public:
    CAdwareExtensionRemovalAction(
        RemovalContext& context, const QString& adwareName,
        const std::vector<std::shared_ptr<CBrowserExtension>>& extensions);

    Kind kind() const override { return Kind::Extension; }

    bool Exists() const override { return !pAdwareExtensions.empty(); }
    QString Description() const override;
    void Remove() override;

    const std::vector<std::shared_ptr<CBrowserExtension>>& Extensions() const {
        return pAdwareExtensions;
    }
    // Where one copy of an extension was found ("Google Chrome, profile Default, profile
    // folder"), shown before its paths; empty for a set matched by name or content.
    void SetPlaceLabel(const QString& label) { pPlaceLabel = label; }

protected:
    std::vector<std::shared_ptr<CBrowserExtension>> pAdwareExtensions;
    QString pPlaceLabel;

private:
    // Quits the application that carries the extension and hands the application over.
    void RemoveAppExtension(CSafariAppExtension& extension);
};
