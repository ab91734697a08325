// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CSafariExtension.h"

#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/Shell.h"
#include "platform/Text.h"

#include <QStandardPaths>

using ExtensionSupport::FirstChildValue;
using ExtensionSupport::NodeName;
using ExtensionSupport::RaisedIn;

namespace {
// xar where it is installed; otherwise bsdtar, which reads the same archives with the same flags.
QString ArchiveTool() {
    return QStandardPaths::findExecutable(QStringLiteral("xar")).isEmpty()
               ? QStringLiteral("bsdtar")
               : QStringLiteral("xar");
}
} // namespace

QString CSafariExtension::GetName() {
    if (!pName.isEmpty()) {
        return pName;
    }
    const QString fallBackName = pExtFile.Name();
    try {
        ExtractExtension();
        if (pExtractedFiles.IsNull()) {
            Console::Write(
                QStringLiteral("Error in CSafariExtension.GetName: pExtractedFiles = nil"));
            return fallBackName;
        }
        QString displayName;
        try {
            displayName = ReadDisplayName();
        } catch (const std::exception&) {
            return fallBackName;
        }
        if (!displayName.isEmpty()) {
            pName = displayName;
        }
        return displayName;
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CSafariExtension.GetName")));
        return {};
    }
}

QString CSafariExtension::ReadDisplayName() const {
    FileItem bundle;
    const int count = pExtractedFiles.Count();
    for (int i = 1; i <= count && bundle.IsNull(); ++i) {
        const FileItem item = pExtractedFiles.Item(i);
        if (item.IsFolder()) {
            bundle = item;
        }
        PumpEvents();
    }
    if (bundle.IsNull()) {
        throw IOException(0, QStringLiteral("no folder in the unpacked archive"));
    }
    pugi::xml_document document;
    ExtensionSupport::LoadXml(bundle.Child(QStringLiteral("Info.plist")), document);
    const pugi::xml_node dictionary = document.document_element().first_child();
    if (!dictionary) {
        throw XmlException(0, QStringLiteral("Info.plist holds no dictionary"));
    }
    for (pugi::xml_node child = dictionary.first_child(); child; child = child.next_sibling()) {
        if (Text::Same(NodeName(child), QStringLiteral("key")) &&
            Text::Same(FirstChildValue(child), QStringLiteral("CFBundleDisplayName"))) {
            const pugi::xml_node value = child.next_sibling();
            if (!value) {
                throw XmlException(0, QStringLiteral("CFBundleDisplayName has no value"));
            }
            return FirstChildValue(value);
        }
    }
    return {};
}

void CSafariExtension::ExtractExtension() {
    if (!pExtractedFiles.IsNull() || pUnpackingTimedOut) {
        return;
    }
    try {
        CreateExtractedFilesFolder();
        if (pExtractedFiles.IsNull()) {
            throw IOException(0, QStringLiteral("the extraction folder could not be created"));
        }
        const QString tool = ArchiveTool();
        const ShellResult result =
            Shell::Run(tool + QStringLiteral(" -xf ") + pExtFile.ShellPath() +
                       QStringLiteral(" -C ") + pExtractedFiles.ShellPath());
        if (!UnpackedSomething(result, pExtractedFiles, tool,
                               QStringLiteral("CSafariExtension.ExtractExtension"))) {
            Console::Write(QStringLiteral("Error in CSafariExtension.ExtractExtension: unable to "
                                          "extract contents of ") +
                           pExtFile.Name());
            DeleteExtractedFilesFolder();
        }
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, QStringLiteral("CSafariExtension.ExtractExtension")));
        DeleteExtractedFilesFolder();
    }
}

bool CSafariExtension::ContentsMatchPattern(const QString& pattern) {
    try {
        ExtractExtension();
        if (!pExtractedFiles.IsNull()) {
            return FolderContainsPattern(pExtractedFiles, pattern);
        }
        Console::Write(QStringLiteral(
            "Error in CSafariExtension.ContentsMatchPattern: pExtractedFiles = nil"));
        return false;
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, QStringLiteral("CSafariExtension.ContentsMatchPattern")));
        return false;
    }
}
