// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CFirefoxExtension.h"

#include "extensions/ExtensionFiles.h"
#include "extensions/ExtensionSupport.h"
#include "extensions/FirefoxAddonNames.h"
#include "platform/Console.h"
#include "platform/Text.h"

using ExtensionSupport::FirstChildValue;
using ExtensionSupport::Member;
using ExtensionSupport::NodeName;
using ExtensionSupport::RaisedIn;
using ExtensionSupport::RaisedInIn;

namespace {
// Returned for entries that are neither a folder nor an ".xpi" file, and when no manifest yields a
// name.
const QString kNotValid = QStringLiteral("[not a valid Firefox extension]");
const QString kXpiSuffix = QStringLiteral(".xpi");
} // namespace

// addonNames is null for the Mozilla and machine folders; GetNameFromManifestJSON checks it before
// use.
CFirefoxExtension::CFirefoxExtension(const FileItem& extFile, const SpecialFolders& folders,
                                     std::shared_ptr<FirefoxAddonNames> addonNames)
    : CBrowserExtension(extFile, folders), pAddonNames(std::move(addonNames)) {
    SetBrowser(QStringLiteral("Firefox"));
}

// A name from ReadName is cached, even when it is kNotValid. The non-folder case and the bracketed
// error strings are not cached, so later calls try again. Files() may return nil, and that case
// gets its own error line.
QString CFirefoxExtension::GetName() {
    if (!pName.isEmpty()) {
        return pName;
    }
    try {
        if (!pExtFile.IsFolder() && !Text::EndsWith(pExtFile.Name(), kXpiSuffix)) {
            return kNotValid;
        }
        const ExtensionFiles* files = Files();
        if (!files) {
            const QString line =
                QStringLiteral("Error in CFirefoxExtension.GetName: pExtractedFiles = nil");
            Console::Write(line);
            return u'[' + line + u']';
        }
        pName = ReadName(*files);
        return pName;
    } catch (const std::exception& error) {
        const QString line = RaisedInIn(error, QStringLiteral("CFirefoxExtension.GetName"));
        Console::Write(line);
        return u'[' + line + u']';
    }
}

// When install.rdf is present, it alone decides the name, even if it yields a bracketed
// placeholder. GetNameFromManifestXML returns empty only when its file is missing; its bracketed
// errors are non-empty, so manifest.json is then not consulted. An empty result from every source
// becomes kNotValid.
QString CFirefoxExtension::ReadName(const ExtensionFiles& files) {
    if (files.Exists(QStringLiteral("install.rdf"))) {
        return GetNameFromInstallRDF(files);
    }
    QString name;
    if (files.Exists(QStringLiteral("extensionData"))) {
        name = GetNameFromManifestXML(files);
    }
    if (name.isEmpty() && files.Exists(QStringLiteral("manifest.json"))) {
        name = GetNameFromManifestJSON(files);
    }
    return name.isEmpty() ? kNotValid : name;
}

// Two forms are accepted. The first is an em:name attribute on a root child that comes before the
// first Description element. The second is an em:name child of that first Description. Comment
// nodes are skipped. The loop stops at the first Description, so attributes on later children are
// never seen.
QString CFirefoxExtension::GetNameFromInstallRDF(const ExtensionFiles& files) {
    try {
        pugi::xml_document document;
        ExtensionSupport::LoadXml(files, QStringLiteral("install.rdf"), document);
        pugi::xml_node description;
        for (const pugi::xml_node child : document.document_element().children()) {
            if (child.type() == pugi::node_comment) {
                continue;
            }
            if (Text::Same(NodeName(child), QStringLiteral("Description"))) {
                description = child;
                break;
            }
            const QString attribute = QString::fromUtf8(child.attribute("em:name").value());
            if (!attribute.isEmpty()) {
                return attribute;
            }
        }
        if (description) {
            for (const pugi::xml_node child : description.children()) {
                if (Text::Same(NodeName(child), QStringLiteral("em:name"))) {
                    return FirstChildValue(child);
                }
            }
        }
        return QStringLiteral("[name not found in install.rdf]");
    } catch (const std::exception& error) {
        const QString line =
            RaisedInIn(error, QStringLiteral("CFirefoxExtension.GetNameFromInstallRDF"));
        Console::Write(line);
        return u'[' + line + u']';
    }
}

// A missing file returns empty, so ReadName can fall through to manifest.json.
QString CFirefoxExtension::GetNameFromManifestXML(const ExtensionFiles& files) {
    const QString manifestPath = QStringLiteral("extensionData/manifest.xml");
    if (!files.Exists(manifestPath)) {
        Console::Write(QStringLiteral(
            "Error in CFirefoxExtension.GetNameFromManifestXML: manifestFile = nil"));
        return {};
    }
    try {
        pugi::xml_document document;
        try {
            ExtensionSupport::LoadXml(files, manifestPath, document);
        } catch (const IOException&) {
            const QString line =
                QStringLiteral("Error in CFirefoxExtension.GetNameFromManifestXML: thexml = nil");
            Console::Write(line);
            return u'[' + line + u']';
        } catch (const XmlException& error) {
            // Only a document with no root element is handled here, with its own message. Any
            // other XmlException is rethrown to the outer catch, which logs and returns it in the
            // generic form.
            if (error.ErrorNumber() != static_cast<int>(pugi::status_no_document_element)) {
                throw;
            }
            Console::Write(
                QStringLiteral("Error in CFirefoxExtension.GetNameFromManifestXML: docNode = nil"));
            return QStringLiteral("[manifest.xml file appears to be malformed]");
        }
        for (const pugi::xml_node child : document.document_element().children()) {
            if (Text::Same(NodeName(child), QStringLiteral("shortname"))) {
                return FirstChildValue(child);
            }
        }
        return QStringLiteral("[name not found in manifest.xml]");
    } catch (const std::exception& error) {
        const QString line =
            RaisedInIn(error, QStringLiteral("CFirefoxExtension.GetNameFromManifestXML"));
        Console::Write(line);
        return u'[' + line + u']';
    }
}

// id and written are declared outside the try block, so the add-on names fallback can use whatever
// was read before an error. The fallback is also reached for an empty name and for a message key
// with no translation. If the recorded name is empty too, written is returned: empty, or the raw
// "__MSG_" text.
QString CFirefoxExtension::GetNameFromManifestJSON(const ExtensionFiles& files) {
    QString written;
    QString id;
    try {
        const QJsonObject manifest = ReadManifestJSON(files);
        id = GeckoId(manifest);
        pVersion = Member(manifest, QStringLiteral("version")).toString();
        written = Member(manifest, QStringLiteral("name")).toString();
        const bool isMessage = Text::StartsWith(written, QStringLiteral("__MSG_")) &&
                               Text::EndsWith(written, QStringLiteral("__")) && written.size() > 8;
        if (!isMessage && !written.isEmpty()) {
            return written;
        }
        if (isMessage) {
            // The key lies between the six-character prefix and the two-character suffix. For
            // example, "__MSG_extName__" (15 characters) gives mid(6, 7) = "extName". The size
            // check above rejects "__MSG___", which would give an empty key.
            const QString key = written.mid(6, written.size() - 8);
            const QString defaultLocale =
                Member(manifest, QStringLiteral("default_locale")).toString();
            // The manifest's default locale is tried first, then "en"; the first non-empty message
            // wins.
            for (const QString& locale : {defaultLocale, QStringLiteral("en")}) {
                const QString message = LocalisedMessage(files, locale, key);
                if (!message.isEmpty()) {
                    return message;
                }
            }
        }
    } catch (const std::exception& error) {
        Console::Write(
            RaisedInIn(error, QStringLiteral("CFirefoxExtension.GetNameFromManifestJSON")));
    }
    // The name of last resort: what Firefox recorded when it installed the add-on.
    const QString recorded =
        pAddonNames ? pAddonNames->NameOf(id.isEmpty() ? EntryId() : id) : QString();
    return recorded.isEmpty() ? written : recorded;
}

// Only a locale that IsLocaleName accepts is placed into the path. A missing file, a missing key
// or a missing "message" member each give an empty string. A parse error is logged under the
// GetNameFromManifestJSON label and also gives empty.
QString CFirefoxExtension::LocalisedMessage(const ExtensionFiles& files, const QString& locale,
                                            const QString& key) {
    if (!ExtensionSupport::IsLocaleName(locale)) {
        return {};
    }
    const auto bytes = files.Read(QStringLiteral("_locales/%1/messages.json").arg(locale));
    if (!bytes) {
        return {};
    }
    try {
        const QJsonObject messages =
            ExtensionSupport::ParseJsonObject(*bytes, QStringLiteral("messages.json"));
        return Member(Member(messages, key).toObject(), QStringLiteral("message")).toString();
    } catch (const std::exception& error) {
        Console::Write(
            RaisedInIn(error, QStringLiteral("CFirefoxExtension.GetNameFromManifestJSON")));
        return {};
    }
}

QJsonObject CFirefoxExtension::ReadManifestJSON(const ExtensionFiles& files) {
    return ExtensionSupport::ReadJsonObject(files, QStringLiteral("manifest.json"));
}

QString CFirefoxExtension::GeckoId(const QJsonObject& manifest) {
    for (const QString& settings :
         {QStringLiteral("browser_specific_settings"), QStringLiteral("applications")}) {
        const QString id =
            Member(
                Member(Member(manifest, settings).toObject(), QStringLiteral("gecko")).toObject(),
                QStringLiteral("id"))
                .toString();
        if (!id.isEmpty()) {
            return id;
        }
    }
    return {};
}

QString CFirefoxExtension::EntryId() const {
    const QString name = pExtFile.Name();
    return Text::EndsWith(name, kXpiSuffix) ? name.chopped(kXpiSuffix.size()) : name;
}

// The manifest is read only for folders and ".xpi" files. Unlike GetName, the result is not
// cached, so each call reads the manifest again.
QString CFirefoxExtension::GetAddonId() {
    QString id;
    try {
        const ExtensionFiles* files =
            (pExtFile.IsFolder() || Text::EndsWith(pExtFile.Name(), kXpiSuffix)) ? Files()
                                                                                 : nullptr;
        if (files && files->Exists(QStringLiteral("manifest.json"))) {
            id = GeckoId(ReadManifestJSON(*files));
        }
    } catch (const std::exception&) {
        // A manifest that cannot be read names no id: the entry's own name stands for it.
    }
    return id.isEmpty() ? EntryId() : id;
}

// Does nothing once the contents are unpacked. The whole file is read as a ZIP from offset 0, with
// no header to skip. A failure is logged and not thrown, so pUnpacked may stay missing or
// unreadable after this call.
void CFirefoxExtension::ExtractExtension() {
    if (IsUnpacked()) {
        return;
    }
    try {
        ReadArchive(pExtFile, 0, ArchiveContents::Format::Zip,
                    QStringLiteral("CFirefoxExtension.ExtractExtension"));
        if (!pUnpacked || !pUnpacked->readable) {
            Console::Write(QStringLiteral("Error in CFirefoxExtension.ExtractExtension: unable to "
                                          "extract contents of ") +
                           pExtFile.Name());
        }
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, QStringLiteral("CFirefoxExtension.ExtractExtension")));
    }
}

bool CFirefoxExtension::ContentsMatchPattern(const QString& pattern) {
    return FolderOrUnpackedArchiveContains(pattern, QStringLiteral("CFirefoxExtension"));
}
