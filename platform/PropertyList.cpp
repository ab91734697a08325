// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PropertyList.h"

#include "platform/Console.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <vector>

namespace {
// Deeper nesting than any real property list has; a crafted one stops here.
constexpr int kMaxDepth = 128;
// What the values of one binary list may take once unfolded, as a reader walking them would meet
// them: an object referred to many times counts every time. A real list unfolds to a few times
// its size; one that refers to a long string again and again would give a caller gigabytes to
// walk or write out.
constexpr qint64 kMaxUnfoldedBytes = qint64(128) << 20;
// Seconds either side of 2001 beyond which a date is no real one (some 300 000 years); long
// before the milliseconds would not fit in 64 bits.
constexpr double kMaxDateSeconds = 1e13;

// The Mac's dates count seconds from the start of 2001, UTC. An invalid date for a count that is
// not a number or out of any real range.
QDateTime MacDate(double seconds) {
    if (!(std::abs(seconds) <= kMaxDateSeconds)) {
        return {};
    }
    const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch.addMSecs(static_cast<qint64>(seconds * 1000.0));
}

// --- the binary form --------------------------------------------------------------------------
// One object of a binary list once decoded, with how deep it nests and what it takes unfolded.
struct Decoded {
    QVariant value;
    int height = 0;
    qint64 unfolded = 0;
};

// What a value that holds no other takes: the QVariant and the text or bytes it carries.
qint64 LeafBytes(const QVariant& value) {
    qint64 payload = 0;
    if (value.typeId() == QMetaType::QString) {
        payload = value.toString().size() * qint64(sizeof(QChar));
    } else if (value.typeId() == QMetaType::QByteArray) {
        payload = value.toByteArray().size();
    }
    return qint64(sizeof(QVariant)) + payload;
}

// Decodes each object once and shares it with every reference to it (QVariant shares its data),
// so memory follows the file's size; the unfolded size of the values is bounded all the same.
class BinaryList {
public:
    explicit BinaryList(const QByteArray& bytes) : pBytes(bytes) {}

    std::optional<QVariant> Top() {
        constexpr qint64 kHeader = 8;
        constexpr qint64 kTrailer = 32;
        const qint64 size = pBytes.size();
        if (size < kHeader + kTrailer) {
            return std::nullopt;
        }
        const qint64 trailer = size - kTrailer;
        pOffsetSize = static_cast<int>(Byte(trailer + 6));
        pRefSize = static_cast<int>(Byte(trailer + 7));
        const quint64 count = Unsigned(trailer + 8, 8);
        const quint64 top = Unsigned(trailer + 16, 8);
        const quint64 table = Unsigned(trailer + 24, 8);
        if (pOffsetSize < 1 || pOffsetSize > 8 || pRefSize < 1 || pRefSize > 8 || count == 0 ||
            top >= count || table < kHeader || table >= static_cast<quint64>(trailer) ||
            count > (static_cast<quint64>(trailer) - table) / static_cast<quint64>(pOffsetSize)) {
            return std::nullopt;
        }
        pCount = static_cast<qint64>(count);
        pTable = static_cast<qint64>(table);
        pOnPath.assign(static_cast<size_t>(pCount), false);
        pObjects.assign(static_cast<size_t>(pCount), std::nullopt);
        const Decoded* decoded = Object(static_cast<qint64>(top), 0);
        if (pOverBudget) {
            Console::Write(QStringLiteral("A binary property list of %1 bytes was not read: its "
                                          "values would take more than %2 MiB unfolded")
                               .arg(size)
                               .arg(kMaxUnfoldedBytes >> 20));
        }
        return decoded ? std::optional<QVariant>(decoded->value) : std::nullopt;
    }

private:
    quint8 Byte(qint64 at) const { return static_cast<quint8>(pBytes.at(at)); }

    // A big-endian unsigned number of `width` bytes at `at`; the caller has checked the range.
    quint64 Unsigned(qint64 at, int width) const {
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            value = (value << 8) | Byte(at + i);
        }
        return value;
    }

    bool Fits(qint64 at, qint64 length) const {
        return at >= 0 && length >= 0 && at <= pTable && length <= pTable - at;
    }

    // The object at `index` met `depth` levels down; null when it cannot be read. A failure fails
    // the whole list, so an object that failed is never asked for again.
    const Decoded* Object(qint64 index, int depth) {
        if (index < 0 || index >= pCount) {
            return nullptr;
        }
        auto& slot = pObjects[static_cast<size_t>(index)];
        if (!slot) {
            slot = Decode(index, depth);
        }
        // A shared object first met high up may be met again lower down: nesting stays bounded.
        return slot && depth + slot->height <= kMaxDepth ? &*slot : nullptr;
    }

    std::optional<Decoded> Decode(qint64 index, int depth) {
        if (depth > kMaxDepth || pOnPath[static_cast<size_t>(index)]) {
            return std::nullopt;
        }
        const quint64 offset = Unsigned(pTable + index * pOffsetSize, pOffsetSize);
        if (offset >= static_cast<quint64>(pTable)) {
            return std::nullopt;
        }
        pOnPath[static_cast<size_t>(index)] = true;
        auto decoded = ObjectAt(static_cast<qint64>(offset), depth);
        pOnPath[static_cast<size_t>(index)] = false;
        return decoded;
    }

    std::optional<Decoded> ObjectAt(qint64 at, int depth) {
        const quint8 marker = Byte(at);
        const int kind = marker >> 4;
        const int low = marker & 0x0F;
        switch (kind) {
        case 0xA:
        case 0xC:
            return Array(at, low, depth);
        case 0xD:
            return Dictionary(at, low, depth);
        default: {
            const auto value = LeafAt(at, kind, low);
            return value ? std::optional<Decoded>(Decoded{*value, 0, LeafBytes(*value)})
                         : std::nullopt;
        }
        }
    }

    std::optional<QVariant> LeafAt(qint64 at, int kind, int low) const {
        switch (kind) {
        case 0x0:
            return Simple(low);
        case 0x1:
            return Integer(at + 1, low);
        case 0x2:
            return Real(at + 1, low);
        case 0x3:
            return low == 3 ? Date(at + 1) : std::nullopt;
        case 0x8:
            return Fits(at + 1, low + 1) && low < 8
                       ? std::optional<QVariant>(static_cast<qlonglong>(Unsigned(at + 1, low + 1)))
                       : std::nullopt;
        default:
            return Bytes(at, kind, low);
        }
    }
    static std::optional<QVariant> Simple(int low) {
        if (low == 0x8 || low == 0x9) {
            return QVariant(low == 0x9);
        }
        if (low == 0x0 || low == 0xF) {
            return QVariant();
        }
        return std::nullopt;
    }

    std::optional<QVariant> Integer(qint64 at, int low) const {
        if (low > 4) {
            return std::nullopt;
        }
        const int width = 1 << low;
        if (!Fits(at, width)) {
            return std::nullopt;
        }
        // A 16-byte integer keeps its low 8 bytes; 8-byte ones are signed.
        const qint64 start = width == 16 ? at + 8 : at;
        const quint64 raw = Unsigned(start, qMin(width, 8));
        return QVariant(static_cast<qlonglong>(raw));
    }

    std::optional<QVariant> Real(qint64 at, int low) const {
        if (low == 2 && Fits(at, 4)) {
            const auto bits = static_cast<quint32>(Unsigned(at, 4));
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return QVariant(static_cast<double>(value));
        }
        if (low == 3 && Fits(at, 8)) {
            const quint64 bits = Unsigned(at, 8);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return QVariant(value);
        }
        return std::nullopt;
    }

    std::optional<QVariant> Date(qint64 at) const {
        const auto seconds = Real(at, 3);
        if (!seconds) {
            return std::nullopt;
        }
        return QVariant(MacDate(seconds->toDouble()));
    }

    // The count of a container or run of bytes: the marker's low four bits, or an integer object
    // after the marker when they are all set. Sets `start` to where the contents begin.
    std::optional<qint64> Length(qint64 at, int low, qint64& start) const {
        start = at + 1;
        if (low != 0xF) {
            return low;
        }
        if (!Fits(start, 1) || (Byte(start) >> 4) != 0x1) {
            return std::nullopt;
        }
        const int width = 1 << (Byte(start) & 0x0F);
        if (width > 8 || !Fits(start + 1, width)) {
            return std::nullopt;
        }
        const quint64 length = Unsigned(start + 1, width);
        start += 1 + width;
        if (length > static_cast<quint64>(pTable)) {
            return std::nullopt;
        }
        return static_cast<qint64>(length);
    }

    std::optional<QVariant> Bytes(qint64 at, int kind, int low) const {
        qint64 start = 0;
        const auto length = Length(at, low, start);
        if (!length) {
            return std::nullopt;
        }
        const qint64 unit = kind == 0x6 ? 2 : 1;
        if (!Fits(start, *length * unit)) {
            return std::nullopt;
        }
        const QByteArray run = pBytes.mid(start, *length * unit);
        switch (kind) {
        case 0x4:
            return QVariant(run);
        case 0x5:
            return QVariant(QString::fromLatin1(run));
        case 0x6: {
            QString text(*length, Qt::Uninitialized);
            for (qint64 i = 0; i < *length; ++i) {
                text[i] = QChar(static_cast<char16_t>(Unsigned(start + 2 * i, 2)));
            }
            return QVariant(text);
        }
        case 0x7:
            return QVariant(QString::fromUtf8(run));
        default:
            return std::nullopt;
        }
    }

    // The object references of a container: `count` of them from `start`.
    std::optional<std::vector<qint64>> References(qint64 start, qint64 count) const {
        if (!Fits(start, count * pRefSize)) {
            return std::nullopt;
        }
        std::vector<qint64> references;
        references.reserve(static_cast<size_t>(count));
        for (qint64 i = 0; i < count; ++i) {
            references.push_back(static_cast<qint64>(Unsigned(start + i * pRefSize, pRefSize)));
        }
        return references;
    }

    // Takes a contained object's nesting and unfolded size into its container's; false once
    // past the budget.
    bool Contain(Decoded& container, const Decoded& part) {
        container.height = qMax(container.height, part.height + 1);
        container.unfolded += part.unfolded;
        pOverBudget = container.unfolded > kMaxUnfoldedBytes;
        return !pOverBudget;
    }

    std::optional<Decoded> Array(qint64 at, int low, int depth) {
        qint64 start = 0;
        const auto count = Length(at, low, start);
        const auto references = count ? References(start, *count) : std::nullopt;
        if (!references) {
            return std::nullopt;
        }
        Decoded array{QVariant(), 0, qint64(sizeof(QVariant))};
        QVariantList list;
        for (const qint64 reference : *references) {
            const Decoded* element = Object(reference, depth + 1);
            if (!element || !Contain(array, *element)) {
                return std::nullopt;
            }
            list.append(element->value);
        }
        array.value = list;
        return array;
    }

    std::optional<Decoded> Dictionary(qint64 at, int low, int depth) {
        qint64 start = 0;
        const auto count = Length(at, low, start);
        const auto references = count ? References(start, *count * 2) : std::nullopt;
        if (!references) {
            return std::nullopt;
        }
        Decoded dictionary{QVariant(), 0, qint64(sizeof(QVariant))};
        QVariantMap map;
        for (qint64 i = 0; i < *count; ++i) {
            const Decoded* key = Object((*references)[static_cast<size_t>(i)], depth + 1);
            if (!key || key->value.typeId() != QMetaType::QString || !Contain(dictionary, *key)) {
                return std::nullopt;
            }
            const Decoded* value = Object((*references)[static_cast<size_t>(i + *count)], depth + 1);
            if (!value || !Contain(dictionary, *value)) {
                return std::nullopt;
            }
            map.insert(key->value.toString(), value->value);
        }
        dictionary.value = map;
        return dictionary;
    }

    const QByteArray& pBytes;
    int pOffsetSize = 0;
    int pRefSize = 0;
    qint64 pCount = 0;
    qint64 pTable = 0;
    std::vector<bool> pOnPath;
    // Every object decoded so far, by index.
    std::vector<std::optional<Decoded>> pObjects;
    bool pOverBudget = false;
};

// --- the XML form -----------------------------------------------------------------------------
std::optional<QVariant> XmlValue(const pugi::xml_node& node, int depth);

QString XmlText(const pugi::xml_node& node) {
    return QString::fromUtf8(node.child_value());
}

// A real as the XML form writes it, the Mac's names of the special values included.
double XmlReal(const QString& text) {
    const QString lower = text.toLower();
    if (lower == u"nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (lower == u"+infinity" || lower == u"infinity" || lower == u"+inf" || lower == u"inf") {
        return std::numeric_limits<double>::infinity();
    }
    if (lower == u"-infinity" || lower == u"-inf") {
        return -std::numeric_limits<double>::infinity();
    }
    return text.toDouble();
}

std::optional<QVariant> XmlDictionary(const pugi::xml_node& node, int depth) {
    QVariantMap map;
    for (pugi::xml_node key = node.child("key"); key; key = key.next_sibling("key")) {
        pugi::xml_node value = key.next_sibling();
        while (value && value.type() != pugi::node_element) {
            value = value.next_sibling();
        }
        if (!value || std::strcmp(value.name(), "key") == 0) {
            return std::nullopt;
        }
        const auto converted = XmlValue(value, depth + 1);
        if (!converted) {
            return std::nullopt;
        }
        map.insert(XmlText(key), *converted);
    }
    return QVariant(map);
}

std::optional<QVariant> XmlArray(const pugi::xml_node& node, int depth) {
    QVariantList list;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const auto converted = XmlValue(child, depth + 1);
        if (!converted) {
            return std::nullopt;
        }
        list.append(*converted);
    }
    return QVariant(list);
}

std::optional<QVariant> XmlValue(const pugi::xml_node& node, int depth) {
    if (depth > kMaxDepth) {
        return std::nullopt;
    }
    const QString name = QString::fromUtf8(node.name());
    if (name == u"dict") {
        return XmlDictionary(node, depth);
    }
    if (name == u"array") {
        return XmlArray(node, depth);
    }
    if (name == u"string") {
        return QVariant(XmlText(node));
    }
    if (name == u"integer") {
        return QVariant(XmlText(node).trimmed().toLongLong());
    }
    if (name == u"real") {
        return QVariant(XmlReal(XmlText(node).trimmed()));
    }
    if (name == u"true" || name == u"false") {
        return QVariant(name == u"true");
    }
    if (name == u"data") {
        return QVariant(QByteArray::fromBase64(XmlText(node).toLatin1()));
    }
    if (name == u"date") {
        return QVariant(QDateTime::fromString(XmlText(node).trimmed(), Qt::ISODate));
    }
    return std::nullopt;
}

std::optional<QVariant> ParseXml(const QByteArray& bytes) {
    pugi::xml_document document;
    // Text of spaces alone is a value too: a string of blanks must not read as an empty one.
    if (!document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                              pugi::parse_default | pugi::parse_ws_pcdata)) {
        return std::nullopt;
    }
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "plist") != 0) {
        return std::nullopt;
    }
    for (const pugi::xml_node child : root.children()) {
        if (child.type() == pugi::node_element) {
            return XmlValue(child, 0);
        }
    }
    return std::nullopt;
}
// --- writing the XML form --------------------------------------------------------------------
// Whether XML 1.0 can carry the character at all (as itself or as a reference).
bool XmlCanCarry(char32_t c) {
    if (c < 0x20) {
        return c == u'\t' || c == u'\n' || c == u'\r';
    }
    return (c < 0xD800 || c > 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

// Text for an element's contents; nothing when it holds a character XML cannot carry (a lone
// surrogate among them).
std::optional<QByteArray> XmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        qsizetype units = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            units = 2;
        }
        if (!XmlCanCarry(c)) {
            return std::nullopt;
        }
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'\r':
            // A reader turns a raw carriage return into a line feed; a reference keeps it.
            out += u"&#13;";
            break;
        default:
            out += text.mid(i, units);
        }
        i += units - 1;
    }
    return out.toUtf8();
}

QByteArray XmlRealText(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+infinity" : "-infinity";
    }
    // The shortest text that reads back as the same double.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

class XmlWriter {
public:
    bool Write(const QVariant& value, int depth) {
        if (depth > kMaxDepth) {
            return false;
        }
        switch (value.typeId()) {
        case QMetaType::QVariantMap:
            return Dictionary(value.toMap(), depth);
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return Array(value.toList(), depth);
        case QMetaType::QString:
            return Text("string", value.toString(), depth);
        case QMetaType::Bool:
            Line(value.toBool() ? "<true/>" : "<false/>", depth);
            return true;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            Element("integer", QByteArray::number(value.toLongLong()), depth);
            return true;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            Element("integer", QByteArray::number(value.toULongLong()), depth);
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            Element("real", XmlRealText(value.toDouble()), depth);
            return true;
        case QMetaType::QByteArray:
            Element("data", value.toByteArray().toBase64(), depth);
            return true;
        case QMetaType::QDateTime:
            return Date(value.toDateTime(), depth);
        default:
            return false;
        }
    }

    QByteArray pOut;

private:
    void Line(const QByteArray& text, int depth) { pOut += QByteArray(depth, '\t') + text + '\n'; }

    void Element(const char* name, const QByteArray& contents, int depth) {
        Line(QByteArray("<") + name + '>' + contents + "</" + name + '>', depth);
    }

    bool Text(const char* name, const QString& text, int depth) {
        const auto escaped = XmlEscaped(text);
        if (escaped) {
            Element(name, *escaped, depth);
        }
        return escaped.has_value();
    }

    bool Date(const QDateTime& date, int depth) {
        if (!date.isValid()) {
            return false;
        }
        Element("date", date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1(),
                depth);
        return true;
    }

    bool Dictionary(const QVariantMap& map, int depth) {
        if (map.isEmpty()) {
            Line("<dict/>", depth);
            return true;
        }
        Line("<dict>", depth);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!Text("key", it.key(), depth + 1) || !Write(it.value(), depth + 1)) {
                return false;
            }
        }
        Line("</dict>", depth);
        return true;
    }

    bool Array(const QVariantList& list, int depth) {
        if (list.isEmpty()) {
            Line("<array/>", depth);
            return true;
        }
        Line("<array>", depth);
        for (const QVariant& element : list) {
            if (!Write(element, depth + 1)) {
                return false;
            }
        }
        Line("</array>", depth);
        return true;
    }
};
} // namespace

std::optional<QByteArray> PropertyList::ToXml(const QVariant& value) {
    XmlWriter writer;
    writer.pOut = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                  "<plist version=\"1.0\">\n";
    if (!writer.Write(value, 0)) {
        return std::nullopt;
    }
    writer.pOut += "</plist>\n";
    return writer.pOut;
}

std::optional<QVariant> PropertyList::Parse(const QByteArray& bytes) {
    if (bytes.startsWith("bplist00")) {
        return BinaryList(bytes).Top();
    }
    return ParseXml(bytes);
}
