// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtension.h"

#include <QVariantMap>

// One installed Safari extension: a xar archive whose first folder holds the extension's files and
// its Info.plist.
class CSafariExtension : public CBrowserExtension {
public:
    using CBrowserExtension::CBrowserExtension;

    // The display name from the bundle's Info.plist; the archive's file name when it cannot be
    // read.
    QString GetName() override;

protected:
    bool ContentsMatchPattern(const QString& pattern) override;
    void ExtractExtension() override;
    // The bundle's CFBundleIdentifier; the archive's name less ".safariextz" when it cannot be
    // read.
    QString ReadId() override;

private:
    // The CFBundleDisplayName of the unpacked bundle (empty text when the key is absent); raises
    // when the property list cannot be read.
    QString ReadDisplayName();
    // The bundle's Info.plist, parsed; empty when it cannot be read.
    QVariantMap ReadInfo();
};
