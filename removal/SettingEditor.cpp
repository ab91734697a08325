// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/SettingEditor.h"

#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QVariantList>
#include <QVariantMap>
#include <utility>
#include <vector>

namespace {
// What an edit of a file's bytes gives, before any file is touched.
struct Edit {
    enum class Outcome { Edited, Missing, Refused };

    Outcome outcome = Outcome::Refused;
    QByteArray result;
    QString error; // why it was refused, or that the entry is not there
    // The texts that count as the value the entry held, and whether it was a whole array or
    // object, which is not compared.
    QStringList values;
    bool wholeContainer = false;

    // A whole array or object (a search engine with its address inside) is not compared: the
    // scan saw the address within it, which is not the entry's own text.
    bool Holds(const QString& expected) const {
        return wholeContainer || values.contains(expected);
    }
};

Edit Refused(const QString& why) {
    Edit edit;
    edit.error = why;
    return edit;
}

Edit Missing() {
    Edit edit;
    edit.outcome = Edit::Outcome::Missing;
    edit.error = QStringLiteral("the entry is not in the file");
    return edit;
}

std::optional<QByteArray> Outcome(const Edit& edit, QString* error) {
    if (edit.outcome == Edit::Outcome::Edited) {
        return edit.result;
    }
    if (error != nullptr) {
        *error = edit.error;
    }
    return std::nullopt;
}

// The value of `digits` hexadecimal digits at `at`; nothing when they are not all there.
std::optional<char16_t> HexUnit(const QByteArray& text, qsizetype at, int digits) {
    if (at < 0 || at + digits > text.size()) {
        return std::nullopt;
    }
    char16_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text.at(at + i);
        int nibble = 0;
        if (c >= '0' && c <= '9') {
            nibble = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            nibble = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            nibble = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = static_cast<char16_t>(value * 16 + nibble);
    }
    return value;
}

// --- JSON -------------------------------------------------------------------------------------
// Deeper nesting than any browser's preferences or policy file has; a crafted file stops here.
constexpr int kMaxJsonDepth = 128;

// One member of an object or element of an array, by offsets into the text.
struct JsonItem {
    qsizetype start = 0;      // where the member's name, or the element, begins
    qsizetype valueStart = 0; // where its value begins
    qsizetype valueEnd = 0;   // just past its value
    QString name;             // a member's name, decoded
};

// A strict reader of JSON text that keeps offsets: it checks the whole text and lists the items
// of one object or array with the exact bytes each takes, so that one can be cut out and every
// other byte left alone.
class JsonText {
public:
    explicit JsonText(const QByteArray& text) : pText(text) {}

    // Whether the whole text is one JSON value (with whitespace around it), nested no deeper
    // than the bound.
    bool Valid() {
        pAt = 0;
        if (!Value(0)) {
            return false;
        }
        SkipSpace();
        return pAt == pText.size();
    }
    bool TooDeep() const { return pTooDeep; }
    qsizetype FirstValue() {
        pAt = 0;
        SkipSpace();
        return pAt;
    }
    char At(qsizetype at) const { return at >= 0 && at < pText.size() ? pText.at(at) : '\0'; }

    // The members of the object at `at`, or the elements of the array there; nothing when
    // something else is there.
    std::optional<std::vector<JsonItem>> Members(qsizetype at) { return Items(at, '{'); }
    std::optional<std::vector<JsonItem>> Elements(qsizetype at) { return Items(at, '['); }

    std::optional<QString> StringAt(qsizetype at) {
        pAt = at;
        QString decoded;
        if (Peek() != '"' || !String(&decoded)) {
            return std::nullopt;
        }
        return decoded;
    }

private:
    char Peek() const { return At(pAt); }

    void SkipSpace() {
        while (pAt < pText.size()) {
            const char c = pText.at(pAt);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++pAt;
        }
    }

    std::optional<std::vector<JsonItem>> Items(qsizetype at, char opening) {
        pAt = at;
        if (Peek() != opening) {
            return std::nullopt;
        }
        std::vector<JsonItem> items;
        const bool read = opening == '{' ? Object(1, &items) : Array(1, &items);
        if (!read) {
            return std::nullopt;
        }
        return items;
    }

    bool Value(int depth) {
        SkipSpace();
        switch (Peek()) {
        case '{':
            return Object(depth + 1, nullptr);
        case '[':
            return Array(depth + 1, nullptr);
        case '"':
            return String(nullptr);
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            return Number();
        }
    }

    bool Deeper(int depth) {
        if (depth > kMaxJsonDepth) {
            pTooDeep = true;
            return false;
        }
        ++pAt; // the opening bracket
        SkipSpace();
        return true;
    }

    // After an item: a comma and the next one, or the closing bracket. Sets `more`.
    bool NextItem(char closing, bool& more) {
        SkipSpace();
        more = Peek() == ',';
        if (more || Peek() == closing) {
            ++pAt;
            return true;
        }
        return false;
    }

    bool Object(int depth, std::vector<JsonItem>* items) {
        if (!Deeper(depth)) {
            return false;
        }
        if (Peek() == '}') {
            ++pAt;
            return true;
        }
        for (bool more = true; more;) {
            SkipSpace();
            JsonItem item;
            item.start = pAt;
            if (Peek() != '"' || !String(items != nullptr ? &item.name : nullptr)) {
                return false;
            }
            SkipSpace();
            if (Peek() != ':') {
                return false;
            }
            ++pAt;
            SkipSpace();
            item.valueStart = pAt;
            if (!Value(depth)) {
                return false;
            }
            item.valueEnd = pAt;
            if (items != nullptr) {
                items->push_back(std::move(item));
            }
            if (!NextItem('}', more)) {
                return false;
            }
        }
        return true;
    }

    bool Array(int depth, std::vector<JsonItem>* items) {
        if (!Deeper(depth)) {
            return false;
        }
        if (Peek() == ']') {
            ++pAt;
            return true;
        }
        for (bool more = true; more;) {
            SkipSpace();
            JsonItem item;
            item.start = item.valueStart = pAt;
            if (!Value(depth)) {
                return false;
            }
            item.valueEnd = pAt;
            if (items != nullptr) {
                items->push_back(std::move(item));
            }
            if (!NextItem(']', more)) {
                return false;
            }
        }
        return true;
    }

    // A string from its opening quote; its text into `decoded` when given.
    bool String(QString* decoded) {
        ++pAt;
        qsizetype run = pAt;
        const auto flush = [&] {
            if (decoded != nullptr) {
                decoded->append(QString::fromUtf8(pText.constData() + run, pAt - run));
            }
        };
        while (pAt < pText.size()) {
            const auto c = static_cast<uchar>(pText.at(pAt));
            if (c == '"') {
                flush();
                ++pAt;
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                flush();
                if (!Escape(decoded)) {
                    return false;
                }
                run = pAt;
                continue;
            }
            ++pAt;
        }
        return false;
    }

    bool Escape(QString* decoded) {
        const char c = At(pAt + 1);
        pAt += 2;
        char16_t unit = 0;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            unit = static_cast<char16_t>(c);
            break;
        case 'b':
            unit = u'\b';
            break;
        case 'f':
            unit = u'\f';
            break;
        case 'n':
            unit = u'\n';
            break;
        case 'r':
            unit = u'\r';
            break;
        case 't':
            unit = u'\t';
            break;
        case 'u': {
            const auto hex = HexUnit(pText, pAt, 4);
            if (!hex) {
                return false;
            }
            unit = *hex;
            pAt += 4;
            break;
        }
        default:
            return false;
        }
        if (decoded != nullptr) {
            decoded->append(QChar(unit));
        }
        return true;
    }

    bool Literal(const char* word) {
        const QByteArray expected(word);
        if (pText.mid(pAt, expected.size()) != expected) {
            return false;
        }
        pAt += expected.size();
        return true;
    }

    bool Digits() {
        const qsizetype from = pAt;
        while (Peek() >= '0' && Peek() <= '9') {
            ++pAt;
        }
        return pAt > from;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool Number() {
        if (Peek() == '-') {
            ++pAt;
        }
        if (Peek() == '0') {
            ++pAt;
        } else if (!Digits()) {
            return false;
        }
        if (Peek() == '.') {
            ++pAt;
            if (!Digits()) {
                return false;
            }
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pAt;
            if (Peek() == '+' || Peek() == '-') {
                ++pAt;
            }
            return Digits();
        }
        return true;
    }

    const QByteArray& pText;
    qsizetype pAt = 0;
    bool pTooDeep = false;
};

// Cuts item `position` of `siblings` out of `json` with the one comma that joined it to a
// neighbour (and the whitespace around that comma): the next one when there is one, so the rest
// keeps its layout, else the previous one.
Edit JsonCut(const QByteArray& json, JsonText& text, const std::vector<JsonItem>& siblings,
             size_t position) {
    const JsonItem& item = siblings[position];
    qsizetype from = item.start;
    qsizetype to = item.valueEnd;
    if (position + 1 < siblings.size()) {
        to = siblings[position + 1].start;
    } else if (position > 0) {
        from = siblings[position - 1].valueEnd;
    }
    Edit edit;
    edit.result = json.left(from) + json.mid(to);
    QJsonParseError parseError{};
    QJsonDocument::fromJson(edit.result, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return Refused(QStringLiteral("the edit would not leave valid JSON"));
    }
    const char first = text.At(item.valueStart);
    if (first == '"') {
        edit.values << text.StringAt(item.valueStart).value_or(QString());
    } else {
        edit.values << QString::fromUtf8(
            json.mid(item.valueStart, item.valueEnd - item.valueStart));
        edit.wholeContainer = first == '{' || first == '[';
    }
    edit.outcome = Edit::Outcome::Edited;
    return edit;
}

Edit JsonEdit(const QByteArray& json, const QStringList& keyPath, int index) {
    JsonText text(json);
    if (!text.Valid()) {
        return Refused(text.TooDeep() ? QStringLiteral("it is nested too deeply")
                                      : QStringLiteral("it is not valid JSON"));
    }
    if (keyPath.isEmpty()) {
        return Refused(QStringLiteral("no entry was named"));
    }
    std::vector<JsonItem> siblings;
    size_t position = 0;
    qsizetype at = text.FirstValue();
    for (const QString& key : keyPath) {
        auto members = text.Members(at);
        if (!members) {
            return Missing();
        }
        int matches = 0;
        for (size_t i = 0; i < members->size(); ++i) {
            if ((*members)[i].name == key) {
                position = i;
                ++matches;
            }
        }
        if (matches == 0) {
            return Missing();
        }
        // Readers differ on which of two members of one name counts: neither is cut.
        if (matches > 1) {
            return Refused(QStringLiteral("it names the entry more than once"));
        }
        siblings = std::move(*members);
        at = siblings[position].valueStart;
    }
    if (index >= 0) {
        auto elements = text.Elements(at);
        if (!elements || static_cast<size_t>(index) >= elements->size()) {
            return Missing();
        }
        siblings = std::move(*elements);
        position = static_cast<size_t>(index);
    }
    return JsonCut(json, text, siblings, position);
}

// --- prefs.js ---------------------------------------------------------------------------------
// One user_pref("name", value); statement, by offsets into the text.
struct PrefStatement {
    qsizetype start = 0; // where "user_pref" begins
    qsizetype end = 0;   // just past the closing parenthesis or the semicolon after it
    QString name;
    QByteArray value;            // the value as written
    std::optional<QString> text; // a string value's text
};

bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+';
}

// The statements of a preferences file as the browser reads them: comments (//, /* */, #) and
// strings are stepped over as wholes, so a statement written inside another's value or in a
// comment is never taken for one.
class PrefsText {
public:
    explicit PrefsText(const QByteArray& text) : pText(text) {}

    std::vector<PrefStatement> Statements() {
        std::vector<PrefStatement> statements;
        pAt = 0;
        while (pAt < pText.size()) {
            if (SkipComment()) {
                continue;
            }
            const char c = Peek();
            if (c == '"' || c == '\'') {
                String(nullptr);
                continue;
            }
            if (!IsWordCharacter(c)) {
                ++pAt;
                continue;
            }
            const qsizetype start = pAt;
            while (IsWordCharacter(Peek())) {
                ++pAt;
            }
            if (pText.mid(start, pAt - start) == "user_pref") {
                if (auto statement = Statement(start)) {
                    statements.push_back(std::move(*statement));
                }
            }
        }
        return statements;
    }

private:
    char At(qsizetype at) const { return at >= 0 && at < pText.size() ? pText.at(at) : '\0'; }
    char Peek() const { return At(pAt); }

    // Steps over the comment that starts here, if one does.
    bool SkipComment() {
        const char c = Peek();
        const char next = At(pAt + 1);
        if (c == '#' || (c == '/' && next == '/')) {
            const qsizetype end = pText.indexOf('\n', pAt);
            pAt = end < 0 ? pText.size() : end + 1;
            return true;
        }
        if (c == '/' && next == '*') {
            const qsizetype end = pText.indexOf("*/", pAt + 2);
            pAt = end < 0 ? pText.size() : end + 2;
            return true;
        }
        return false;
    }

    void SkipGaps() {
        while (pAt < pText.size()) {
            const char c = Peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pAt;
            } else if (!SkipComment()) {
                return;
            }
        }
    }

    // A string from its opening quote (either kind); its text into `decoded` when given. An
    // unterminated string runs to the end.
    bool String(QString* decoded) {
        const char quote = Peek();
        ++pAt;
        QByteArray raw;
        while (pAt < pText.size()) {
            const char c = pText.at(pAt);
            if (c == quote) {
                ++pAt;
                if (decoded != nullptr) {
                    decoded->append(QString::fromUtf8(raw));
                }
                return true;
            }
            if (c != '\\') {
                raw.append(c);
                ++pAt;
            } else if (!Escape(raw, decoded)) {
                return false;
            }
        }
        return false;
    }

    // An escape from its backslash: \n, \r, \t, \xHH, \uHHHH, or the character itself.
    bool Escape(QByteArray& raw, QString* decoded) {
        const char c = At(pAt + 1);
        pAt += 2;
        const int digits = c == 'x' ? 2 : (c == 'u' ? 4 : 0);
        if (digits == 0) {
            raw.append(c == 'n' ? '\n' : (c == 'r' ? '\r' : (c == 't' ? '\t' : c)));
            return pAt <= pText.size();
        }
        const auto unit = HexUnit(pText, pAt, digits);
        if (!unit) {
            return false;
        }
        pAt += digits;
        // A unit of UTF-16 goes in as it is, so that a pair of them makes one character.
        if (decoded != nullptr) {
            decoded->append(QString::fromUtf8(raw));
            decoded->append(QChar(*unit));
        }
        raw.clear();
        return true;
    }

    // A value: a string, true, false or a whole number.
    bool Value(PrefStatement& statement) {
        const qsizetype start = pAt;
        const char c = Peek();
        if (c == '"' || c == '\'') {
            QString text;
            if (!String(&text)) {
                return false;
            }
            statement.text = text;
        } else {
            while (IsWordCharacter(Peek())) {
                ++pAt;
            }
            const QByteArray word = pText.mid(start, pAt - start);
            bool number = false;
            word.toLongLong(&number);
            if (word != "true" && word != "false" && !number) {
                return false;
            }
        }
        statement.value = pText.mid(start, pAt - start);
        return true;
    }

    bool Expect(char c) {
        SkipGaps();
        if (Peek() != c) {
            return false;
        }
        ++pAt;
        return true;
    }

    // The rest of a statement after its "user_pref"; nothing when it is not one.
    std::optional<PrefStatement> Statement(qsizetype start) {
        PrefStatement statement;
        statement.start = start;
        if (!Expect('(')) {
            return std::nullopt;
        }
        SkipGaps();
        if ((Peek() != '"' && Peek() != '\'') || !String(&statement.name) || !Expect(',')) {
            return std::nullopt;
        }
        SkipGaps();
        if (!Value(statement) || !Expect(')')) {
            return std::nullopt;
        }
        statement.end = pAt;
        qsizetype after = pAt;
        while (At(after) == ' ' || At(after) == '\t') {
            ++after;
        }
        if (At(after) == ';') {
            statement.end = after + 1;
            pAt = after + 1;
        }
        return statement;
    }

    const QByteArray& pText;
    qsizetype pAt = 0;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The bytes to cut for a statement: its whole line when nothing else is on it, else the
// statement and the blanks after it.
std::pair<qsizetype, qsizetype> StatementCut(const QByteArray& text,
                                             const PrefStatement& statement) {
    qsizetype lineStart = statement.start;
    while (lineStart > 0 && IsBlank(text.at(lineStart - 1))) {
        --lineStart;
    }
    qsizetype after = statement.end;
    while (after < text.size() && IsBlank(text.at(after))) {
        ++after;
    }
    const bool aloneBefore = lineStart == 0 || text.at(lineStart - 1) == '\n';
    qsizetype lineEnd = after;
    if (lineEnd < text.size() && text.at(lineEnd) == '\r') {
        ++lineEnd;
    }
    const bool aloneAfter = lineEnd == text.size() || text.at(lineEnd) == '\n';
    if (aloneBefore && aloneAfter) {
        return {lineStart, lineEnd < text.size() ? lineEnd + 1 : lineEnd};
    }
    return {statement.start, after};
}

Edit PrefsEdit(const QByteArray& prefsJs, const QString& name) {
    std::vector<PrefStatement> matching;
    for (PrefStatement& statement : PrefsText(prefsJs).Statements()) {
        if (statement.name == name) {
            matching.push_back(std::move(statement));
        }
    }
    if (matching.empty()) {
        return Missing();
    }
    Edit edit;
    edit.result = prefsJs;
    // From the last, so the offsets of the ones before still hold.
    for (auto it = matching.rbegin(); it != matching.rend(); ++it) {
        const auto [from, to] = StatementCut(prefsJs, *it);
        edit.result.remove(from, to - from);
    }
    // The browser keeps the last value it reads.
    const PrefStatement& effective = matching.back();
    edit.values << QString::fromUtf8(effective.value);
    if (effective.text) {
        edit.values << *effective.text;
    }
    edit.outcome = Edit::Outcome::Edited;
    return edit;
}

// --- property lists ---------------------------------------------------------------------------
// Takes the entry at keyPath[depth...] (and `index` of the array there) out of `node`, into
// `removed`.
Edit::Outcome RemoveFrom(QVariant& node, const QStringList& keyPath, qsizetype depth, int index,
                         QVariant& removed) {
    if (node.typeId() != QMetaType::QVariantMap) {
        return Edit::Outcome::Missing;
    }
    QVariantMap map = node.toMap();
    const auto entry = map.find(keyPath.at(depth));
    if (entry == map.end()) {
        return Edit::Outcome::Missing;
    }
    if (depth + 1 < keyPath.size()) {
        const auto outcome = RemoveFrom(*entry, keyPath, depth + 1, index, removed);
        if (outcome == Edit::Outcome::Edited) {
            node = map;
        }
        return outcome;
    }
    if (index < 0) {
        removed = *entry;
        map.erase(entry);
    } else {
        if (entry->typeId() != QMetaType::QVariantList) {
            return Edit::Outcome::Missing;
        }
        QVariantList list = entry->toList();
        if (index >= list.size()) {
            return Edit::Outcome::Missing;
        }
        removed = list.takeAt(index);
        *entry = list;
    }
    node = map;
    return Edit::Outcome::Edited;
}

// The texts a scan may have seen for a value of a property list.
QStringList PlistValueTexts(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return {value.toBool() ? QStringLiteral("true") : QStringLiteral("false")};
    case QMetaType::Double:
        return {QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest)};
    case QMetaType::QDateTime:
        return {value.toDateTime().toUTC().toString(Qt::ISODate)};
    case QMetaType::QByteArray:
        return {QString::fromLatin1(value.toByteArray().toBase64())};
    default:
        return {value.toString()};
    }
}

Edit PlistEdit(const QByteArray& plist, const QStringList& keyPath, int index) {
    const auto parsed = PropertyList::Parse(plist);
    if (!parsed) {
        return Refused(QStringLiteral("it is not a property list that can be read"));
    }
    if (keyPath.isEmpty()) {
        return Refused(QStringLiteral("no entry was named"));
    }
    QVariant top = *parsed;
    QVariant removed;
    if (RemoveFrom(top, keyPath, 0, index, removed) != Edit::Outcome::Edited) {
        return Missing();
    }
    // The Mac reads both forms, so the XML one is written back whatever form was read.
    const auto xml = PropertyList::ToXml(top);
    if (!xml) {
        return Refused(QStringLiteral("it holds values that could not be written back"));
    }
    Edit edit;
    edit.outcome = Edit::Outcome::Edited;
    edit.result = *xml;
    edit.wholeContainer =
        removed.typeId() == QMetaType::QVariantMap || removed.typeId() == QMetaType::QVariantList;
    if (!edit.wholeContainer) {
        edit.values = PlistValueTexts(removed);
    }
    return edit;
}

// --- the file ---------------------------------------------------------------------------------
Edit EditFor(const SettingSource& source, const QByteArray& bytes) {
    switch (source.format) {
    case SettingSource::Format::ChromePreferences:
    case SettingSource::Format::ChromePolicyJson:
    case SettingSource::Format::FirefoxPolicyJson:
        return JsonEdit(bytes, source.keyPath, source.index);
    case SettingSource::Format::FirefoxPrefs:
        if (source.keyPath.size() != 1 || source.index >= 0) {
            return Refused(QStringLiteral("a preference there is named by its name alone"));
        }
        return PrefsEdit(bytes, source.keyPath.first());
    case SettingSource::Format::SafariPlist:
    case SettingSource::Format::ChromePolicyPlist:
        return PlistEdit(bytes, source.keyPath, source.index);
    }
    return Refused(QStringLiteral("its kind is unknown"));
}

QString FileKind(SettingSource::Format format) {
    switch (format) {
    case SettingSource::Format::ChromePolicyJson:
    case SettingSource::Format::ChromePolicyPlist:
    case SettingSource::Format::FirefoxPolicyJson:
        return QStringLiteral("policy file");
    default:
        return QStringLiteral("preferences file");
    }
}

SettingEditResult Failed(const SettingSource& source, const QString& reason) {
    SettingEditResult result;
    result.error = QStringLiteral("The %1 %2 could not be changed: %3")
                       .arg(FileKind(source.format), source.file, reason);
    return result;
}

SettingEditResult Stale(const QString& message) {
    SettingEditResult result;
    result.stale = true;
    result.error = message;
    return result;
}
} // namespace

std::optional<QByteArray> SettingEditor::WithoutJsonEntry(const QByteArray& json,
                                                          const QStringList& keyPath, int index,
                                                          QString* error) {
    return Outcome(JsonEdit(json, keyPath, index), error);
}

std::optional<QByteArray> SettingEditor::WithoutUserPref(const QByteArray& prefsJs,
                                                         const QString& name, QString* error) {
    return Outcome(PrefsEdit(prefsJs, name), error);
}

std::optional<QByteArray> SettingEditor::WithoutPlistEntry(const QByteArray& plist,
                                                           const QStringList& keyPath, int index,
                                                           QString* error) {
    return Outcome(PlistEdit(plist, keyPath, index), error);
}

SettingEditResult SettingEditor::Remove(const SettingSource& source, const QString& expected,
                                        const FileItem& backupFolder,
                                        const std::function<void(const QString& copy)>& copied) {
    AtomicFile file(source.file);
    QByteArray bytes;
    if (!file.Read(RegularFile::kSmallFileCap, bytes)) {
        return Failed(source, file.Error());
    }
    const Edit edit = EditFor(source, bytes);
    const QString where = QStringLiteral("the %1 %2").arg(FileKind(source.format), source.file);
    switch (edit.outcome) {
    case Edit::Outcome::Refused:
        return Failed(source, edit.error);
    case Edit::Outcome::Missing:
        return Stale(
            QStringLiteral("The setting is no longer in %1; nothing was changed.").arg(where));
    case Edit::Outcome::Edited:
        break;
    }
    if (!edit.Holds(expected)) {
        return Stale(
            QStringLiteral("The setting in %1 has changed since the scan; nothing was changed.")
                .arg(where));
    }
    // Checked before the copy, so a file that cannot be changed leaves no copy behind.
    if (!file.CheckWritable()) {
        return Failed(source, file.Error());
    }
    SettingEditResult result;
    if (!file.CopyInto(backupFolder.NativePath(), result.backup)) {
        return Failed(source, QStringLiteral("no copy of it could be made in %1 (%2)")
                                  .arg(backupFolder.NativePath(), file.Error()));
    }
    if (copied) {
        copied(result.backup);
    }
    if (!file.Replace(edit.result)) {
        result = Failed(source, file.Error());
        // The file is as it was, so its copy would only mislead.
        file.RemoveCopy();
        return result;
    }
    result.done = true;
    return result;
}
