// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtension.h"

#include <QJsonObject>
#include <memory>

class ExtensionFiles;
class FirefoxAddonNames;

// One installed Firefox extension: an extension folder or a packed ".xpi" file (a ZIP archive).
// Its files are read through Files(), so the same code names a folder and a packed file.
class CFirefoxExtension : public CBrowserExtension {
public:
    // `addonNames`: the add-on names recorded by the profile the extension was found in, if any.
    CFirefoxExtension(const FileItem& extFile, const SpecialFolders& folders,
                      std::shared_ptr<FirefoxAddonNames> addonNames = nullptr);

    // The name from install.rdf, else from extensionData/manifest.xml, else (a WebExtension)
    // from manifest.json; cached once read.
    QString GetName() override;
    // The add-on's id: a WebExtension's "browser_specific_settings" (or "applications")
    // "gecko"."id", else the entry's name less ".xpi", as Firefox names what it installs.
    QString GetAddonId();
    // The proxy file that named this add-on's folder from an extensions folder; nil for an add-on
    // found in place. It goes with the folder when the add-on is removed.
    FileItem GetProxyFile() const { return pProxyFile; }
    void SetProxyFile(const FileItem& proxy) { pProxyFile = proxy; }

protected:
    bool ContentsMatchPattern(const QString& pattern) override;
    QString GetNameFromInstallRDF(const ExtensionFiles& files);
    // Reads a packed entry's ZIP archive into memory, once.
    void ExtractExtension() override;
    QString ReadId() override { return GetAddonId(); }
    // Empty text when the file is missing.
    QString GetNameFromManifestXML(const ExtensionFiles& files);
    // A WebExtension's name: manifest.json's "name", a "__MSG_key__" looked up in the messages of
    // its default locale, then of "en"; else the name the profile recorded for the add-on; else
    // the name as written. Empty text when there is none of these.
    QString GetNameFromManifestJSON(const ExtensionFiles& files);

private:
    // The name from the files, once they could be read.
    QString ReadName(const ExtensionFiles& files);
    // The message `key` of one locale's messages.json; empty when it has none.
    static QString LocalisedMessage(const ExtensionFiles& files, const QString& locale,
                                    const QString& key);
    // The add-on's id as its manifest gives it; empty when it gives none.
    static QString GeckoId(const QJsonObject& manifest);
    // The id an entry stands for by its own name: the file name less ".xpi".
    QString EntryId() const;
    // manifest.json, parsed; raises when it cannot be read or parsed.
    static QJsonObject ReadManifestJSON(const ExtensionFiles& files);

    std::shared_ptr<FirefoxAddonNames> pAddonNames;
    FileItem pProxyFile;
};
