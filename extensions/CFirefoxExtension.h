// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtension.h"

// One installed Firefox extension: an extension folder or a packed ".xpi" file (a ZIP archive).
class CFirefoxExtension : public CBrowserExtension {
public:
    using CBrowserExtension::CBrowserExtension;

    // The name from install.rdf, else from extensionData/manifest.xml; cached once read.
    QString GetName() override;

protected:
    bool ContentsMatchPattern(const QString& pattern) override;
    QString GetNameFromInstallRDF(const ExtensionFiles& files, const QString& rdfPath);
    // Reads a packed entry's ZIP archive into memory, once.
    void ExtractExtension() override;
    // Empty text when the file is missing.
    QString GetNameFromManifestXML(const ExtensionFiles& files, const QString& manifestPath);
};
