// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QVariant>
#include <optional>

// The Mac's property lists, in both their forms: the XML form ("<plist>") and the binary one
// ("bplist00"). A value comes back as a QVariant: a dictionary as a QVariantMap, an array as a
// QVariantList, a string as a QString, an integer as a qlonglong, a real as a double, a Boolean as
// a bool, data as a QByteArray, a date as a QDateTime (UTC).
//
// The files read are the user's and may have been planted: every offset and count of a binary
// list is checked against its size, an object that contains itself is refused, and nesting is
// bounded, so a crafted file gives nothing rather than a crash or a hang. An object referred to
// many times is decoded once and shared; a list whose values would unfold (as a caller walking
// them meets them) beyond a fixed budget gives nothing and a console line. A date that is not a
// number or lies beyond any real range comes back as an invalid QDateTime, the rest of the list
// still read.
namespace PropertyList {
// The top object of the property list in `bytes`; nothing when the bytes are neither form or are
// damaged.
std::optional<QVariant> Parse(const QByteArray& bytes);
// `value` as an XML property list, in the types above (any integer and floating type of QVariant
// is taken as an integer or a real). Nothing when it holds what a property list cannot: an empty
// QVariant, another type, a string with characters XML cannot carry, an invalid date, nesting
// deeper than Parse reads. Dates keep whole seconds, as the XML form writes them.
std::optional<QByteArray> ToXml(const QVariant& value);
} // namespace PropertyList
