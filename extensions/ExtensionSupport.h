// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/ExtensionFiles.h"
#include "logging/RuntimeException.h"
#include "platform/FileItem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <exception>
#include <pugixml.hpp>

// A name pattern that the regular-expression engine refused.
class RegExException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    QString TypeName() const override { return QStringLiteral("RegExException"); }
    [[noreturn]] void Raise() const override { throw *this; }
};

// What the extension classes share: their console line forms and their readers of the small
// XML and JSON files found inside extensions.
namespace ExtensionSupport {

// type + " raised in " + place + " - Error " + number + " : " + message
QString RaisedIn(const std::exception& error, const QString& place);
// type + " raised in in " + place + " - Error " + number + "  : " + message; the methods that use
// this form also answer the line in brackets.
QString RaisedInIn(const std::exception& error, const QString& place);

// Parses an XML file (whitespace-only text is not a node). Raises IOException when the file
// cannot be read and XmlException when it is not a document with a root element.
void LoadXml(const FileItem& file, pugi::xml_document& document);
QString NodeName(const pugi::xml_node& node);
// The value of the node's first child (an element's text); raises XmlException when the node has
// no child.
QString FirstChildValue(const pugi::xml_node& node);

// Reads a file as UTF-8 and parses it as a JSON object. Raises IOException or JSONException.
QJsonObject ReadJsonObject(const FileItem& file);
// The same for a file among an extension's files.
QJsonObject ReadJsonObject(const ExtensionFiles& files, const QString& relativePath);
void LoadXml(const ExtensionFiles& files, const QString& relativePath,
             pugi::xml_document& document);
// The same over bytes already read; `name` names them in error messages. Raises JSONException.
QJsonObject ParseJsonObject(const QByteArray& content, const QString& name);
// Whether the folder can be listed; when it exists but cannot (its permissions), a console line
// names it, so that a browser's folder the scan cannot read is never taken for an empty one.
bool CanList(const FileItem& folder);
// Whether `locale` can name a folder of "_locales": one folder name, so that a manifest cannot
// point the lookup outside the extension.
bool IsLocaleName(const QString& locale);
// The first member whose name equals `name` without regard to case; undefined when there is none.
QJsonValue Member(const QJsonObject& object, const QString& name);
// The same, raising JSONException when the member is missing.
QJsonValue RequiredMember(const QJsonObject& object, const QString& name);

} // namespace ExtensionSupport
