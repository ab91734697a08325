// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CFirefoxExtension.h"

#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Shell.h"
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
        FileItem folder;
        if (pExtFile.IsFolder()) {
            folder = pExtFile;
        } else {
            if (!Text::EndsWith(pExtFile.Name(), QStringLiteral(".xpi"))) {
                return kNotValid;
            }
            ExtractExtension();
            if (pExtractedFiles.IsNull()) {
                const QString line =
                    QStringLiteral("Error in CFirefoxExtension.GetName: pExtractedFiles = nil");
                Console::Write(line);
                return u'[' + line + u']';
            }
            folder = pExtractedFiles;
        }
        QString name;
        const FileItem rdfFile = folder.Child(QStringLiteral("install.rdf"));
        if (rdfFile.Exists()) {
            name = GetNameFromInstallRDF(rdfFile);
        } else {
            const FileItem extensionData = folder.Child(QStringLiteral("extensionData"));
            if (extensionData.Exists()) {
                name = GetNameFromManifestXML(extensionData.Child(QStringLiteral("manifest.xml")));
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

QString CFirefoxExtension::GetNameFromInstallRDF(const FileItem& rdfFile) {
    try {
        pugi::xml_document document;
        ExtensionSupport::LoadXml(rdfFile, document);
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

QString CFirefoxExtension::GetNameFromManifestXML(const FileItem& manifestFile) {
    if (manifestFile.IsNull() || !manifestFile.Exists()) {
        Console::Write(QStringLiteral(
            "Error in CFirefoxExtension.GetNameFromManifestXML: manifestFile = nil"));
        return {};
    }
    try {
        pugi::xml_document document;
        try {
            ExtensionSupport::LoadXml(manifestFile, document);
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
    if (!pExtractedFiles.IsNull() || pUnpackingTimedOut) {
        return;
    }
    try {
        const FileItem outFolder = FreshExtractionFolder(pExtFile.Name());
        if (!outFolder) {
            Console::Write(QStringLiteral(
                "Error in CFirefoxExtension.ExtractExtension: unable to create outFolder"));
            return;
        }
        const ShellResult result = Shell::Run(QStringLiteral("unzip ") + pExtFile.ShellPath() +
                                              QStringLiteral(" -d ") + outFolder.ShellPath());
        if (UnpackedSomething(result, outFolder, QStringLiteral("unzip"),
                              QStringLiteral("CFirefoxExtension.ExtractExtension"))) {
            pExtractedFiles = outFolder;
        } else {
            Console::Write(QStringLiteral("Error in CFirefoxExtension.ExtractExtension: unable to "
                                          "extract contents of ") +
                           pExtFile.Name());
            // The folder's name is this object's alone: nothing would ever reuse or remove it.
            RemoveTemporaryItem(outFolder);
        }
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, QStringLiteral("CFirefoxExtension.ExtractExtension")));
    }
}

bool CFirefoxExtension::ContentsMatchPattern(const QString& pattern) {
    return FolderOrUnpackedArchiveContains(pattern, QStringLiteral("CFirefoxExtension"));
}
