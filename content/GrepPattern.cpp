// SPDX-License-Identifier: GPL-3.0-or-later
#include "content/GrepPattern.h"

#include <regex.h>

#include <cctype>
#include <cstdlib>
#include <limits>

// Owns one alternative's compiled pattern buffer; the destructor hands it to regfree.
struct GrepPattern::Compiled {
    re_pattern_buffer buffer{};
    // regfree frees the fastmap too, so it comes from malloc.
    Compiled() { buffer.fastmap = static_cast<char*>(std::malloc(256)); }
    ~Compiled() { regfree(&buffer); }
};

namespace {
// The syntax GNU grep gives the C library's parser for -E -i.
constexpr reg_syntax_t kGrepSyntax = RE_SYNTAX_EGREP | RE_ICASE;

// Splits at each '\n', and the text after the last break always forms one more part. So "a\nb"
// gives {"a","b"}, "a\n" gives {"a",""}, and empty text gives one empty alternative.
std::vector<std::string> SplitLines(const QByteArray& bytes) {
    std::vector<std::string> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            lines.emplace_back(bytes.constData() + start,
                               static_cast<size_t>(bytes.size() - start));
            return lines;
        }
        lines.emplace_back(bytes.constData() + start, static_cast<size_t>(end - start));
        start = end + 1;
    }
}

// Skips a "[:name:]", "[=c=]" or "[.c.]" item that starts at `at` (on its '['); answers the index
// after it, or `at` when none starts there.
size_t SkipBracketClass(const std::string& text, size_t at) {
    // Needs at least one byte after '['. Example: for "[:alpha:]" at 0 the kind is ':', ":]" is
    // found at 6, and the answer is 8. An item with no closing pair is not skipped.
    if (at + 1 >= text.size()) {
        return at;
    }
    const char kind = text[at + 1];
    if (kind != ':' && kind != '=' && kind != '.') {
        return at;
    }
    const char close[] = {kind, ']', '\0'};
    const size_t end = text.find(close, at + 2);
    return end == std::string::npos ? at : end + 2;
}

// Reads the bracket expression that opens at `open`; answers the index of its closing ']' (npos
// when unterminated) and whether it is the confusing "[:alpha:]" form.
size_t ReadBracket(const std::string& text, size_t open, bool& confusing) {
    size_t at = open + 1;
    if (at < text.size() && text[at] == '^') {
        ++at;
    }
    // Bits of state: 1 when the list starts with ':', 2 when the last byte read was ':', 4 when
    // some other single byte was read, 8 when a class item or range was read. Only 7 is confusing:
    // the list starts and ends with ':', holds other bytes, and has no class or range.
    int state = (at < text.size() && text[at] == ':') ? 1 : 0;
    bool first = true;
    // `first` lets a ']' right after '[' or "[^" be read as a member rather than the end.
    while (at < text.size() && (first || text[at] != ']')) {
        first = false;
        state &= ~2;
        const size_t afterClass = text[at] == '[' ? SkipBracketClass(text, at) : at;
        if (afterClass != at) {
            state |= 8;
            at = afterClass;
            continue;
        }
        const char c = text[at];
        // A '-' between two bytes makes a range; a '-' right before ']' is a plain member read as
        // one byte.
        if (at + 2 < text.size() && text[at + 1] == '-' && text[at + 2] != ']') {
            state |= 8;
            at += 3;
            continue;
        }
        state |= (c == ':') ? 2 : 4;
        ++at;
    }
    // Example: "[:alpha:]" goes 1, 3, 5 and ends at 7 after the last ':', so it is confusing.
    // "[:a-z:]" gains 8 and is not.
    confusing = state == 7;
    return at < text.size() ? at : std::string::npos;
}
} // namespace

// Two readings where grep's own matcher parts from the C library's: a backslash before a letter or
// digit that has no meaning of its own stands for that character ("\\d" is "d"), and an interval
// with nothing before it repeats nothing.
static std::string ForLibrary(const std::string& alternative) {
    static const std::string meaningful = "wWsSbB123456789";
    std::string result;
    for (size_t at = 0; at < alternative.size(); ++at) {
        const char c = alternative[at];
        // An interval is dropped only at the start, or right after '(' or '|', where it has
        // nothing to repeat.
        const bool atStart = result.empty() || result.back() == '(' || result.back() == '|';
        // A bracket expression is copied whole, so a backslash inside it stays as written; an
        // unterminated one is copied to the end.
        if (c == '[') {
            bool confusing = false;
            const size_t close = ReadBracket(alternative, at, confusing);
            const size_t end = close == std::string::npos ? alternative.size() : close + 1;
            result.append(alternative, at, end - at);
            at = end - 1;
        } else if (c == '\\' && at + 1 < alternative.size()) {
            const auto next = static_cast<unsigned char>(alternative[at + 1]);
            // Keeps the backslash unless the next byte is a letter or digit outside `meaningful`:
            // "\d" becomes "d", while "\w", "\1" and "\." stay. The escaped byte is then copied
            // and skipped.
            if (!(std::isalnum(next) &&
                  meaningful.find(static_cast<char>(next)) == std::string::npos)) {
                result += c;
            }
            result += alternative[++at];
        } else if (c == '{' && atStart) {
            const size_t close = alternative.find('}', at);
            const std::string inside = close == std::string::npos
                                           ? std::string()
                                           : alternative.substr(at + 1, close - at - 1);
            // Only digits and commas count as an interval: "{2}a" becomes "a" and "(x|{3})"
            // becomes "(x|)", while "{a}" is kept as written.
            const bool interval =
                !inside.empty() && inside.find_first_not_of("0123456789,") == std::string::npos;
            if (interval) {
                at = close;
            } else {
                result += c;
            }
        } else {
            result += c;
        }
    }
    return result;
}

bool GrepSyntax::HasConfusingBracket(const std::string& alternative) {
    for (size_t at = 0; at < alternative.size(); ++at) {
        // A backslash hides the next byte, so an escaped '[' opens no bracket.
        if (alternative[at] == '\\') {
            ++at;
            continue;
        }
        if (alternative[at] != '[') {
            continue;
        }
        bool confusing = false;
        const size_t close = ReadBracket(alternative, at, confusing);
        if (confusing) {
            return true;
        }
        // An unterminated bracket runs to the end of the alternative, so nothing after it can open
        // another.
        if (close == std::string::npos) {
            return false;
        }
        at = close;
    }
    return false;
}

GrepPattern::GrepPattern(const QString& pattern) : pAlternatives(SplitLines(pattern.toUtf8())) {
    for (const std::string& alternative : pAlternatives) {
        // The first alternative that fails leaves pError set and pCompiled empty. IsValid is then
        // false, and MatchesLine answers false for every line.
        if (GrepSyntax::HasConfusingBracket(alternative)) {
            pError = QStringLiteral("character class syntax is [[:space:]], not [:space:]");
            pCompiled.clear();
            return;
        }
        auto compiled = std::make_unique<Compiled>();
        // The syntax is a process-wide setting read by re_compile_pattern, so it is set again
        // before each compile.
        re_set_syntax(kGrepSyntax);
        const std::string text = ForLibrary(alternative);
        const char* error = re_compile_pattern(text.data(), text.size(), &compiled->buffer);
        if (error != nullptr) {
            pError = QString::fromUtf8(error);
            pCompiled.clear();
            return;
        }
        // With both flags clear, '^' and '$' match at the start and end of the line given to
        // MatchesLine.
        compiled->buffer.not_bol = 0;
        compiled->buffer.not_eol = 0;
        pCompiled.push_back(std::move(compiled));
    }
}

GrepPattern::~GrepPattern() = default;

bool GrepPattern::HasBackReference() const {
    for (const std::string& alternative : pAlternatives) {
        for (size_t at = 0; at < alternative.size(); ++at) {
            // Brackets are skipped, since a backslash inside them is a plain member. After an
            // unterminated bracket, the rest of the alternative is inside it.
            if (alternative[at] == '[') {
                bool confusing = false;
                const size_t close = ReadBracket(alternative, at, confusing);
                if (close == std::string::npos) {
                    break;
                }
                at = close;
            } else if (alternative[at] == '\\' && at + 1 < alternative.size()) {
                // The escaped byte is consumed, so an escaped backslash followed by a digit is not
                // taken as a back-reference.
                ++at;
                if (alternative[at] >= '1' && alternative[at] <= '9') {
                    return true;
                }
            }
        }
    }
    return false;
}

bool GrepPattern::MatchesLine(const char* line, size_t length) const {
    // re_search takes a regoff_t length, so longer lines are searched only up to its largest
    // value.
    if (length > static_cast<size_t>(std::numeric_limits<regoff_t>::max())) {
        length = static_cast<size_t>(std::numeric_limits<regoff_t>::max());
    }
    const auto size = static_cast<regoff_t>(length);
    for (const auto& compiled : pCompiled) {
        // Start 0 with range `size` tries every start position in the line. Any negative answer,
        // whether no match or an internal failure, counts as no match.
        if (re_search(&compiled->buffer, line, size, 0, size, nullptr) >= 0) {
            return true;
        }
    }
    return false;
}
