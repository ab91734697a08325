// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CSafariExtension.h"

#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/PropertyList.h"
#include "platform/Text.h"


using ExtensionSupport::FirstChildValue;
using ExtensionSupport::NodeName;
using ExtensionSupport::RaisedIn;

QString CSafariExtension::GetName() {
    if (!pName.isEmpty()) {
        return pName;
    }
    const QString fallBackName = pExtFile.Name();
    try {
        // When the archive could not be unpacked there is nothing to read, so the file name stands
        // in.
        if (Files() == nullptr) {
            Console::Write(
                QStringLiteral("Error in CSafariExtension.GetName: pExtractedFiles = nil"));
            return fallBackName;
        }
        QString displayName;
        // Any failure in ReadDisplayName (no folder, unreadable or malformed XML, a key without a
        // value) gives the file name, without a log line.
        try {
            displayName = ReadDisplayName();
        } catch (const std::exception&) {
            return fallBackName;
        }
        // When the key is absent the empty text is returned as it is and nothing is cached, so a
        // later call reads the bundle again.
        if (!displayName.isEmpty()) {
            pName = displayName;
            // The version is parsed separately through PropertyList, and only once a name was
            // found.
            pVersion = ReadInfo().value(QStringLiteral("CFBundleShortVersionString")).toString();
        }
        return displayName;
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CSafariExtension.GetName")));
        // An error outside the name read is logged and gives empty text.
        return {};
    }
}

QString CSafariExtension::ReadDisplayName() {
    const ExtensionFiles& files = *Files();
    // The bundle is taken to be the first folder at the archive's top, in listing order; for an
    // archive read into memory that order is the case-insensitive sort of ArchiveFiles::Folders.
    const QStringList folders = files.Folders(QString());
    PumpEvents();
    if (folders.isEmpty()) {
        throw IOException(0, QStringLiteral("no folder in the unpacked archive"));
    }
    pugi::xml_document document;
    ExtensionSupport::LoadXml(files, folders.first() + QStringLiteral("/Info.plist"), document);
    // The document element is <plist>, and its first child is taken as the <dict> holding the key
    // and value pairs.
    const pugi::xml_node dictionary = document.document_element().first_child();
    if (!dictionary) {
        throw XmlException(0, QStringLiteral("Info.plist holds no dictionary"));
    }
    for (pugi::xml_node child = dictionary.first_child(); child; child = child.next_sibling()) {
        if (Text::Same(NodeName(child), QStringLiteral("key")) &&
            Text::Same(FirstChildValue(child), QStringLiteral("CFBundleDisplayName"))) {
            // A value is the element right after its <key>:
            // <key>CFBundleDisplayName</key><string>Notes</string> gives "Notes", and an empty
            // <string/> raises in FirstChildValue.
            const pugi::xml_node value = child.next_sibling();
            if (!value) {
                throw XmlException(0, QStringLiteral("CFBundleDisplayName has no value"));
            }
            return FirstChildValue(value);
        }
    }
    // The key is absent: empty text, not an error.
    return {};
}

QVariantMap CSafariExtension::ReadInfo() {
    const ExtensionFiles* files = Files();
    const QStringList folders = files ? files->Folders(QString()) : QStringList();
    // A null Files() leaves folders empty, so this one test also covers that case before files is
    // dereferenced.
    const auto bytes =
        folders.isEmpty() ? std::nullopt : files->Read(folders.first() + QStringLiteral("/Info.plist"));
    const auto plist = bytes ? PropertyList::Parse(*bytes) : std::nullopt;
    // PropertyList reads the file in either form, where ReadDisplayName parses only XML; any
    // failure gives an empty map.
    return plist ? plist->toMap() : QVariantMap();
}

QString CSafariExtension::ReadId() {
    const QString id = ReadInfo().value(QStringLiteral("CFBundleIdentifier")).toString();
    if (!id.isEmpty()) {
        return id;
    }
    const QString name = pExtFile.Name();
    const QString suffix = QStringLiteral(".safariextz");
    // "Notes.safariextz" gives "Notes" when Info.plist names no identifier.
    return Text::EndsWith(name, suffix) ? name.chopped(suffix.size()) : name;
}

void CSafariExtension::ExtractExtension() {
    // An archive already read is not read again.
    if (IsUnpacked()) {
        return;
    }
    try {
        ReadArchive(pExtFile, 0, ArchiveContents::Format::Any,
                    QStringLiteral("CSafariExtension.ExtractExtension"));
        // A failed read is only logged; GetName and ReadInfo each check Files() for null before
        // reading.
        if (!pUnpacked || !pUnpacked->readable) {
            Console::Write(QStringLiteral("Error in CSafariExtension.ExtractExtension: unable to "
                                          "extract contents of ") +
                           pExtFile.Name());
        }
    } catch (const std::exception& error) {
        // Errors are logged, not raised, so listing goes on with the other extensions.
        Console::Write(RaisedIn(error, QStringLiteral("CSafariExtension.ExtractExtension")));
    }
}

bool CSafariExtension::ContentsMatchPattern(const QString& pattern) {
    return FolderOrUnpackedArchiveContains(pattern, QStringLiteral("CSafariExtension"));
}
