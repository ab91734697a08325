// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <vector>

struct re_pattern_buffer;

// One extended regular expression read the way "grep -E -i" reads it, in the locale of the process:
// a line break separates alternatives, letter case is ignored as the locale folds it, and a line
// matches when any part of it matches. The parser is the C library's own (the one GNU grep builds
// on), set to grep's syntax, so back-references, \< \> \b \w and bracket classes mean what they
// mean to grep.
class GrepPattern {
public:
    explicit GrepPattern(const QString& pattern);
    ~GrepPattern();
    GrepPattern(const GrepPattern&) = delete;
    GrepPattern& operator=(const GrepPattern&) = delete;

    // False when grep would refuse the pattern (and end with exit code 2).
    bool IsValid() const { return pError.isEmpty(); }
    QString Error() const { return pError; }
    // The pattern's alternatives (its lines), as bytes.
    const std::vector<std::string>& Alternatives() const { return pAlternatives; }
    // Whether a part refers back to a group ("\\1" to "\\9"): such a pattern can take exponential
    // time on a crafted line.
    bool HasBackReference() const;
    // Whether one line (without its line break) holds a match.
    bool MatchesLine(const char* line, size_t length) const;

private:
    struct Compiled;
    std::vector<std::string> pAlternatives;
    std::vector<std::unique_ptr<Compiled>> pCompiled;
    QString pError;
};

namespace GrepSyntax {
// grep reports "character class syntax is [[:space:]], not [:space:]" and ends with an error for a
// bracket expression that looks like a class written without its outer brackets; the C library
// takes it as a plain list. True when `alternative` holds one.
bool HasConfusingBracket(const std::string& alternative);
} // namespace GrepSyntax
