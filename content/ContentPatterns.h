// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "content/GrepPattern.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

struct hs_database;
struct hs_scratch;

// Every content pattern of a scan, compiled once. Each pattern is read the way "grep -E -i" reads
// it (GrepPattern); the literals its matches must contain are gathered into one multi-pattern
// search, so a file is read once for all patterns and only the lines holding one of a pattern's
// literals are handed to the full parser. A pattern without such literals is tried on every line.
class ContentPatterns {
public:
    // Whether patterns with back-references are matched here: a scan leaves them out of the
    // matching, so that a back-reference that takes for ever on some line runs under a time limit
    // elsewhere; the search then only gathers the lines that hold their literals.
    enum class BackReferences { Include, Leave };
    explicit ContentPatterns(const QStringList& patterns,
                             BackReferences backReferences = BackReferences::Include);
    ~ContentPatterns();
    ContentPatterns(const ContentPatterns&) = delete;
    ContentPatterns& operator=(const ContentPatterns&) = delete;

    int Count() const { return static_cast<int>(pPatterns.size()); }
    // The index of a pattern given to the constructor, -1 for any other.
    int IndexOf(const QString& pattern) const { return pIndex.value(pattern, -1); }
    // Whether the pattern is left out of the matching (see BackReferences).
    bool IsLeftOut(int index) const { return pLeftOut[static_cast<size_t>(index)]; }
    const GrepPattern& Pattern(int index) const { return *pPatterns[static_cast<size_t>(index)]; }
    // The pattern as given to the constructor.
    const QString& Text(int index) const { return pTexts[static_cast<size_t>(index)]; }

    // For ContentSearch: the literal search (null when no pattern has literals), the pattern each
    // literal belongs to, and the valid patterns that have none.
    hs_database* Literals() const { return pDatabase; }
    hs_scratch* Scratch() const { return pScratch; }
    int OwnerOfLiteral(unsigned int literal) const { return pLiteralOwner[literal]; }
    // Whether the whole literal, in any case the locale allows, is around the fast search's hit
    // that ends at `end` of the block: the fast search looks for a plain part of it only.
    bool LiteralIsAround(unsigned int literal, const char* block, size_t size, size_t end) const;
    const std::vector<int>& WithoutLiterals() const { return pWithoutLiterals; }
    int ValidCount() const { return pValidCount; }

private:
    // What the fast search looks for in place of one literal: the expression and its flags, and
    // the rest of the literal on either side when that is a plain part of it.
    struct FastLiteral {
        std::string expression;
        unsigned int flags = 0;
        std::string before;
        std::string after;
        size_t partLength = 0;
    };
    FastLiteral FastLiteralOf(const std::string& literal) const;
    void CompileLiterals(const std::vector<std::vector<std::string>>& literals);

    std::vector<std::unique_ptr<GrepPattern>> pPatterns;
    QStringList pTexts;
    QHash<QString, int> pIndex;
    std::vector<bool> pLeftOut;
    std::vector<int> pLiteralOwner;
    std::vector<FastLiteral> pFastLiterals;
    // The byte sequences, in the locale's encoding, of the characters that letter case folding
    // can match against each ASCII character besides its ASCII other case.
    std::array<std::vector<std::string>, 128> pFolds;
    std::vector<int> pWithoutLiterals;
    int pValidCount = 0;
    hs_database* pDatabase = nullptr;
    hs_scratch* pScratch = nullptr;
};
