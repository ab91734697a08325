// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/FirefoxPrefs.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Firefox reads a NUL byte as the end of the file, so nothing after one is a setting.
constexpr char kEnd = '\0';

enum class TokenKind { End, Punctuation, Keyword, String, Integer, Error };
// The words of a profile's file. Firefox knows others ("pref", "lockPref", "locked"...), but
// only in its own default files: here they are errors like any unknown word.
enum class Keyword { UserPref, True, False };

struct Token {
    TokenKind kind = TokenKind::End;
    char punctuation = 0;
    Keyword keyword = Keyword::UserPref;
    QByteArray text;     // a string's bytes, escapes resolved
    quint32 number = 0;  // an integer, without its sign
    qsizetype begin = 0; // where the token starts in the file
};

Token MakeToken(TokenKind kind, qsizetype begin) {
    Token token;
    token.kind = kind;
    token.begin = begin;
    return token;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsKeywordLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsPunctuation(char c) {
    return c == '(' || c == ')' || c == '+' || c == ',' || c == '-' || c == ';';
}

std::optional<int> HexValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

std::optional<Keyword> KeywordNamed(const QByteArray& word) {
    static const struct {
        const char* word;
        Keyword keyword;
    } kKeywords[] = {
        {"user_pref", Keyword::UserPref},
        {"true", Keyword::True},
        {"false", Keyword::False},
    };
    for (const auto& entry : kKeywords) {
        if (word == entry.word) {
            return entry.keyword;
        }
    }
    return std::nullopt;
}

// Cuts the file into tokens; a malformed token is read to its end and comes back as an error.
class PrefsLexer {
public:
    explicit PrefsLexer(const QByteArray& content)
        : pData(content.constData()), pSize(content.indexOf(kEnd)) {
        if (pSize < 0) {
            pSize = content.size();
        }
    }

    Token Next() {
        for (;;) {
            const qsizetype begin = pAt;
            const char c = Take();
            if (c == kEnd) {
                return MakeToken(TokenKind::End, begin);
            }
            if (IsSpace(c)) {
                continue;
            }
            if (c == '#') {
                SkipLine();
                continue;
            }
            if (c == '/') {
                const std::optional<Token> error = SkipComment(begin);
                if (error) {
                    return *error;
                }
                continue;
            }
            return Starting(c, begin);
        }
    }

    qsizetype Position() const { return pAt; }

private:
    char Peek() const { return pAt < pSize ? pData[pAt] : kEnd; }
    char Take() { return pAt < pSize ? pData[pAt++] : kEnd; }
    bool TakeIf(char c) {
        if (pAt < pSize && pData[pAt] == c) {
            ++pAt;
            return true;
        }
        return false;
    }

    static Token Error(qsizetype begin) { return MakeToken(TokenKind::Error, begin); }

    // A token that is neither blank nor a comment, from its first character.
    Token Starting(char c, qsizetype begin) {
        if (IsPunctuation(c)) {
            Token token = MakeToken(TokenKind::Punctuation, begin);
            token.punctuation = c;
            return token;
        }
        if (IsKeywordLetter(c)) {
            return Word(begin);
        }
        if (IsDigit(c)) {
            return Number(c, begin);
        }
        if (c == '"' || c == '\'') {
            return String(c, begin);
        }
        return Error(begin);
    }

    void SkipLine() {
        for (char c = Take(); c != kEnd; c = Take()) {
            if (c == '\n') {
                return;
            }
            if (c == '\r') {
                TakeIf('\n');
                return;
            }
        }
    }

    // After a '/': a comment is skipped; anything else is an error. A line break after the
    // slash is left for the next token, as it may end a line comment's line.
    std::optional<Token> SkipComment(qsizetype begin) {
        if (TakeIf('/')) {
            SkipLine();
            return std::nullopt;
        }
        if (TakeIf('*')) {
            for (char c = Take(); c != kEnd; c = Take()) {
                if (c == '*' && TakeIf('/')) {
                    return std::nullopt;
                }
            }
            return Error(begin); // unterminated
        }
        if (Peek() != '\n' && Peek() != '\r') {
            Take();
        }
        return Error(begin);
    }

    Token Word(qsizetype begin) {
        while (IsKeywordLetter(Peek())) {
            Take();
        }
        const std::optional<Keyword> keyword =
            KeywordNamed(QByteArray::fromRawData(pData + begin, pAt - begin));
        if (!keyword) {
            return Error(begin);
        }
        Token token = MakeToken(TokenKind::Keyword, begin);
        token.keyword = *keyword;
        return token;
    }

    // An unsigned integer; one that overflows 32 bits or runs into letters ("12ab") is an error.
    Token Number(char first, qsizetype begin) {
        quint64 value = static_cast<quint64>(first - '0');
        bool overflow = false;
        while (IsDigit(Peek())) {
            value = value * 10 + static_cast<quint64>(Take() - '0');
            if (value > std::numeric_limits<quint32>::max()) {
                overflow = true;
                value = std::numeric_limits<quint32>::max();
            }
        }
        if (overflow || IsKeywordLetter(Peek())) {
            return Error(begin);
        }
        Token token = MakeToken(TokenKind::Integer, begin);
        token.number = static_cast<quint32>(value);
        return token;
    }

    // A string literal after its opening quote. A bad escape spoils the string, which is still
    // read to its closing quote so that the next token starts after it.
    Token String(char quote, qsizetype begin) {
        QByteArray text;
        bool good = true;
        for (;;) {
            const char c = Take();
            if (c == quote) {
                break;
            }
            if (c == kEnd) {
                return Error(begin); // unterminated
            }
            if (c == '\\') {
                good = Escape(text) && good;
                continue;
            }
            text.append(c);
        }
        if (!good) {
            return Error(begin);
        }
        Token token = MakeToken(TokenKind::String, begin);
        token.text = text;
        return token;
    }

    // The escape after a backslash; false when it is not one Firefox knows.
    bool Escape(QByteArray& text) {
        const char c = Peek();
        switch (c) {
        case '"':
        case '\'':
        case '\\':
            Take();
            text.append(c);
            return true;
        case 'n':
            Take();
            text.append('\n');
            return true;
        case 'r':
            Take();
            text.append('\r');
            return true;
        case 'x': {
            Take();
            const std::optional<quint16> byte = Hex(2);
            if (!byte || *byte == 0) {
                return false;
            }
            text.append(static_cast<char>(*byte));
            return true;
        }
        case 'u':
            Take();
            return Unicode(text);
        case '\n':
        case '\r':
            return false; // the line break stays part of the string
        default:
            Take();
            return false;
        }
    }

    // \uNNNN: one UTF-16 unit, or a high surrogate that must be followed by \u and its low one.
    bool Unicode(QByteArray& text) {
        const std::optional<quint16> unit = Hex(4);
        if (!unit || *unit == 0 || (*unit & 0xFC00) == 0xDC00) {
            return false;
        }
        QString units{QChar(*unit)};
        if ((*unit & 0xFC00) == 0xD800) {
            if (!TakeIf('\\') || !TakeIf('u')) {
                return false;
            }
            const std::optional<quint16> low = Hex(4);
            if (!low || (*low & 0xFC00) != 0xDC00) {
                return false;
            }
            units.append(QChar(*low));
        }
        text.append(units.toUtf8());
        return true;
    }

    // `digits` hexadecimal digits; a character that is not one is left unread.
    std::optional<quint16> Hex(int digits) {
        quint16 value = 0;
        for (int i = 0; i < digits; ++i) {
            const std::optional<int> digit = HexValue(Peek());
            if (!digit) {
                return std::nullopt;
            }
            Take();
            value = static_cast<quint16>(value * 16 + *digit);
        }
        return value;
    }

    const char* pData;
    qsizetype pSize;
    qsizetype pAt = 0;
};

// Reads statements; after an error it skips tokens up to the next ';', as Firefox recovers.
class PrefsParser {
public:
    explicit PrefsParser(const QByteArray& content) : pLexer(content) {}

    std::vector<FirefoxPref> Run() {
        std::vector<FirefoxPref> prefs;
        Advance();
        while (pToken.kind != TokenKind::End) {
            FirefoxPref pref;
            if (Statement(pref)) {
                prefs.push_back(std::move(pref));
                Advance();
            } else {
                Recover();
            }
        }
        return prefs;
    }

private:
    void Advance() { pToken = pLexer.Next(); }

    bool At(char punctuation) const {
        return pToken.kind == TokenKind::Punctuation && pToken.punctuation == punctuation;
    }

    bool AtKeyword(Keyword keyword) const {
        return pToken.kind == TokenKind::Keyword && pToken.keyword == keyword;
    }

    void Recover() {
        while (pToken.kind != TokenKind::End && !At(';')) {
            Advance();
        }
        if (At(';')) {
            Advance();
        }
    }

    // user_pref ( "name" , value ) ;  with the current token on the first word.
    bool Statement(FirefoxPref& pref) {
        pref.begin = pToken.begin;
        if (!AtKeyword(Keyword::UserPref)) {
            return false;
        }
        Advance();
        if (!At('(')) {
            return false;
        }
        Advance();
        if (pToken.kind != TokenKind::String) {
            return false;
        }
        pref.name = QString::fromUtf8(pToken.text);
        Advance();
        if (!At(',')) {
            return false;
        }
        Advance();
        if (!Value(pref)) {
            return false;
        }
        Advance();
        if (!At(')')) {
            return false;
        }
        Advance();
        if (!At(';')) {
            return false;
        }
        pref.end = pLexer.Position();
        return true;
    }

    // A string, true, false or a signed 32-bit integer; the current token is its last one.
    bool Value(FirefoxPref& pref) {
        if (pToken.kind == TokenKind::String) {
            pref.type = FirefoxPref::Type::String;
            pref.text = QString::fromUtf8(pToken.text);
            return true;
        }
        if (AtKeyword(Keyword::True) || AtKeyword(Keyword::False)) {
            pref.type = FirefoxPref::Type::Boolean;
            pref.flag = AtKeyword(Keyword::True);
            return true;
        }
        const bool negative = At('-');
        if (negative || At('+')) {
            Advance();
        }
        if (pToken.kind != TokenKind::Integer) {
            return false;
        }
        const qint64 value = negative ? -qint64(pToken.number) : qint64(pToken.number);
        if (value < std::numeric_limits<qint32>::min() ||
            value > std::numeric_limits<qint32>::max()) {
            return false;
        }
        pref.type = FirefoxPref::Type::Integer;
        pref.number = static_cast<qint32>(value);
        return true;
    }

    PrefsLexer pLexer;
    Token pToken;
};

} // namespace

std::vector<FirefoxPref> FirefoxPrefs::Parse(const QByteArray& content) {
    return PrefsParser(content).Run();
}

const FirefoxPref* FirefoxPrefs::Effective(const std::vector<FirefoxPref>& prefs,
                                           const QString& name) {
    const auto last = std::find_if(prefs.rbegin(), prefs.rend(),
                                   [&name](const FirefoxPref& pref) { return pref.name == name; });
    return last == prefs.rend() ? nullptr : &*last;
}
