// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CFirefoxExtension.h"

#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Text.h"

using ExtensionSupport::FirstChildValue;
using ExtensionSupport::NodeName;
using ExtensionSupport::RaisedIn;
using ExtensionSupport::RaisedInIn;

namespace {
const QString kNotValid = QStringLiteral("[not a valid Firefox extension]");
}

QString CFirefoxExtension::GetName() {
    if (!pName.isEmpty()) {
        return pName;
    }
    try {
        if (!pExtFile.IsFolder() && !Text::EndsWith(pExtFile.Name(), QStringLiteral(".xpi"))) {
            return kNotValid;
        }
        const ExtensionFiles* files = Files();
        if (files == nullptr) {
            const QString line =
                QStringLiteral("Error in CFirefoxExtension.GetName: pExtractedFiles = nil");
            Console::Write(line);
            return u'[' + line + u']';
        }
        QString name;
        if (files->Exists(QStringLiteral("install.rdf"))) {
            name = GetNameFromInstallRDF(*files, QStringLiteral("install.rdf"));
        } else {
            if (files->Exists(QStringLiteral("extensionData"))) {
                name = GetNameFromManifestXML(*files, QStringLiteral("extensionData/manifest.xml"));
            }
            if (name.isEmpty()) {
                name = kNotValid;
            }
        }
        pName = name;
        return name;
    } catch (const std::exception& error) {
        const QString line = RaisedInIn(error, QStringLiteral("CFirefoxExtension.GetName"));
        Console::Write(line);
        return u'[' + line + u']';
    }
}

QString CFirefoxExtension::GetNameFromInstallRDF(const ExtensionFiles& files,
                                                 const QString& rdfPath) {
    try {
        pugi::xml_document document;
        ExtensionSupport::LoadXml(files, rdfPath, document);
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

QString CFirefoxExtension::GetNameFromManifestXML(const ExtensionFiles& files,
                                                  const QString& manifestPath) {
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
