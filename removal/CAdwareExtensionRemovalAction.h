// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "removal/CAdwareRemovalAction.h"

#include <QStringList>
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

    // One item of the finding as a person is shown it: an extension's copy with what names it,
    // read when the scan made the finding. Copies that move together (the app extensions of one
    // application) are one item.
    struct Item {
        QString name; // the extension's own name, else its id; empty when it gives neither
        QString browser;
        QString profile;
        QStringList paths; // what moves, as Description lists it
        std::vector<std::shared_ptr<CBrowserExtension>> extensions;
        std::vector<RemovalStep> steps;
    };
    const std::vector<Item>& Items() const { return pItems; }
    // A finding for each item, with this finding's family, flags and place: each can be chosen
    // alone. Their steps are the ones this finding settled, never looked up again.
    std::vector<std::shared_ptr<CAdwareExtensionRemovalAction>> OnePerItem() const;
    // Where one copy of an extension was found ("Google Chrome, profile Default, profile
    // folder"), shown before its paths; empty for a set matched by name or content.
    void SetPlaceLabel(const QString& label) { pPlaceLabel = label; }

protected:
    // One item of `whole`.
    CAdwareExtensionRemovalAction(const CAdwareExtensionRemovalAction& whole, const Item& item);
    // Adds the copy's item (or joins the item whose path its steps already move).
    void AddItem(const std::shared_ptr<CBrowserExtension>& extension, size_t firstStep);

    std::vector<std::shared_ptr<CBrowserExtension>> pAdwareExtensions;
    std::vector<Item> pItems;
    QString pPlaceLabel;
    // The steps, settled when the finding is made: what each file was then is what may move.
    std::vector<RemovalStep> pSteps;
};
