// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserSetting.h"
#include "removal/CAdwareRemovalAction.h"

// One browser setting that adware wrote: an address a profile opens (home page, start-up page,
// new tab page, search engine) or a policy's entry (an address, or an extension it forces).
// Removing it resets that one entry and keeps the rest of its file, once the browser has been
// asked to quit; the file as it was goes into the removals folder first.
class CAdwareSettingRemovalAction : public CAdwareRemovalAction {
public:
    struct Setting {
        QString browser; // as the user is told it, a row of Browsers::Table
        QString profile; // the profile's folder name; empty for a policy or Safari
        QString what;    // "search engine", "home page", ..., "forced extension"
        QString value;   // the address, or the forced extension's id
        SettingSource source;
        // What the entry held at the scan, as its file writes it, when that is not `value` (a
        // force list's "<id>;<update URL>"); empty: `value`.
        QString written;
    };

    CAdwareSettingRemovalAction(const QString& adwareName, Setting setting);

    Kind kind() const override { return Kind::Setting; }
    bool Exists() const override { return !pSetting.source.file.isEmpty(); }
    // "Google Chrome, profile Default, search engine in .../Preferences: https://...".
    QString Description() const override;
    // One step: the entry taken out (a policy's edited), with the browser to quit first, since a
    // browser writes its settings back when it quits.
    std::vector<RemovalStep> Steps() const override;
    bool IsPolicy() const;

    const Setting& GetSetting() const { return pSetting; }

private:
    Setting pSetting;
};
