// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/ExtensionSupport.h"

#include "platform/Console.h"
#include "platform/RegularFile.h"
#include "platform/ScanCoverage.h"
#include "platform/Text.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cerrno>
#include <cstring>
#include <dirent.h>

using namespace RuntimeExceptionExtensions;

// The error's type, the place, the error's number and its message fill the line, for example "...
// raised in CSafariExtension.ExtractExtension - Error 0 : ...".
QString ExtensionSupport::RaisedIn(const std::exception& error, const QString& place) {
    return QStringLiteral("%1 raised in %2 - Error %3 : %4")
        .arg(Type(error), place, QString::number(Number(error)), Message(error));
}

// Same fields as RaisedIn in a different wording; callers choose one by the line they want
// written.
QString ExtensionSupport::RaisedInIn(const std::exception& error, const QString& place) {
    return QStringLiteral("%1 raised in in %2 - Error %3  : %4")
        .arg(Type(error), place, QString::number(Number(error)), Message(error));
}

namespace {
// The small files read for a name are read whole, but only a regular file and within a cap (a
// link to /dev/zero or a pipe planted as a manifest would otherwise grow or hang the scan).
QByteArray ReadWholeFile(const FileItem& file) {
    QByteArray content;
    QString error;
    // A null file raises as well, so callers never parse empty bytes taken for a file.
    if (file.IsNull() ||
        !RegularFile::ReadWhole(file.NativePath(), RegularFile::kSmallFileCap, content, error)) {
        throw IOException(0, QStringLiteral("unable to read %1: %2").arg(file.NativePath(), error));
    }
    return content;
}

QByteArray ReadWholeFile(const ExtensionFiles& files, const QString& relativePath) {
    QByteArray content;
    QString error;
    if (!files.Read(relativePath, content, error)) {
        // Where names the file, so a packed entry shows as the archive's name followed by the
        // entry's path.
        throw IOException(
            0, QStringLiteral("unable to read %1: %2").arg(files.Where(relativePath), error));
    }
    return content;
}

void LoadXmlBytes(const QByteArray& content, const QString& name, pugi::xml_document& document) {
    // The size is passed, so the bytes need no terminating NUL.
    const pugi::xml_parse_result result =
        document.load_buffer(content.constData(), static_cast<size_t>(content.size()));
    if (!result) {
        // pugixml's status becomes the error's number, and the byte offset goes into the message.
        throw XmlException(static_cast<int>(result.status),
                           QStringLiteral("%1 at offset %2 of %3")
                               .arg(QString::fromUtf8(result.description()),
                                    QString::number(result.offset), name));
    }
    // A document holding only a declaration or comments parses, but is raised here so every caller
    // can use document_element() unchecked.
    if (!document.document_element()) {
        throw XmlException(static_cast<int>(pugi::status_no_document_element),
                           QStringLiteral("no root element in %1").arg(name));
    }
}

// "_locales/en/messages.json" gives "messages.json"; a path with no slash gives itself, as -1 + 1
// is 0.
QString LastPart(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}
} // namespace

void ExtensionSupport::LoadXml(const FileItem& file, pugi::xml_document& document) {
    LoadXmlBytes(ReadWholeFile(file), file.Name(), document);
}

void ExtensionSupport::LoadXml(const ExtensionFiles& files, const QString& relativePath,
                               pugi::xml_document& document) {
    LoadXmlBytes(ReadWholeFile(files, relativePath), LastPart(relativePath), document);
}

QJsonObject ExtensionSupport::ReadJsonObject(const ExtensionFiles& files,
                                             const QString& relativePath) {
    return ParseJsonObject(ReadWholeFile(files, relativePath), LastPart(relativePath));
}

QString ExtensionSupport::NodeName(const pugi::xml_node& node) {
    return QString::fromUtf8(node.name());
}

QString ExtensionSupport::FirstChildValue(const pugi::xml_node& node) {
    const pugi::xml_node first = node.first_child();
    // An empty element such as <string/> raises rather than giving empty text.
    if (!first) {
        throw XmlException(0, QStringLiteral("element <%1> has no content").arg(NodeName(node)));
    }
    // When the first child is an element, not text, its value is empty: <key><b>x</b></key> gives
    // "".
    return QString::fromUtf8(first.value());
}

QJsonObject ExtensionSupport::ReadJsonObject(const FileItem& file) {
    return ParseJsonObject(ReadWholeFile(file), file.Name());
}

QJsonObject ExtensionSupport::ParseJsonObject(const QByteArray& content, const QString& name) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // Qt's parse error code becomes the error's number, and its offset goes into the message.
    if (error.error != QJsonParseError::NoError) {
        throw JSONException(static_cast<int>(error.error),
                            QStringLiteral("%1 at offset %2 of %3")
                                .arg(error.errorString(), QString::number(error.offset), name));
    }
    // Valid JSON that is an array or a single value is raised as well, so callers get an object or
    // an exception.
    if (!document.isObject()) {
        throw JSONException(0, QStringLiteral("%1 does not hold a JSON object").arg(name));
    }
    return document.object();
}

bool ExtensionSupport::IsLocaleName(const QString& locale) {
    // A locale is used as one folder name: "en_US" passes, while "", "..", "a/b" and "a\\b" fail.
    return !locale.isEmpty() && !locale.contains(u'/') && !locale.contains(u'\\') &&
           locale != u"." && locale != u"..";
}

QJsonValue ExtensionSupport::Member(const QJsonObject& object, const QString& name) {
    // The first key Text::Same accepts is used, in QJsonObject's sorted key order.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (Text::Same(it.key(), name)) {
            return it.value();
        }
    }
    // Undefined, unlike a member whose value is null, tells a missing member apart.
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue ExtensionSupport::RequiredMember(const QJsonObject& object, const QString& name) {
    const QJsonValue value = Member(object, name);
    // A member present with a null value passes; only a missing one raises.
    if (value.isUndefined()) {
        throw JSONException(0, QStringLiteral("no member named \"%1\"").arg(name));
    }
    return value;
}

bool ExtensionSupport::CanList(const FileItem& folder) {
    if (!folder.IsFolder()) {
        return false;
    }
    // Tried, not judged from the permission bits: root reads what they forbid.
    if (DIR* listing = ::opendir(QFile::encodeName(folder.NativePath()).constData())) {
        ::closedir(listing);
        return true;
    }
    // errno is read right after opendir fails, before other calls can change it.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    // The folder is noted only when a coverage record is in use; the warning below is written in
    // both cases.
    if (ScanCoverage* coverage = ScanCoverage::Current()) {
        coverage->NoteCouldNotRead(folder.NativePath(), reason);
    }
    Console::Write(QStringLiteral("Warning: the folder %1 cannot be read: %2; what it holds is not "
                                  "scanned")
                       .arg(Text::EscapeControls(folder.NativePath()), reason));
    return false;
}
