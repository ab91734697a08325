// SPDX-License-Identifier: GPL-3.0-or-later
#include "content/ContentPatterns.h"

#include "content/RequiredLiterals.h"

#include <hs.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <utility>

namespace {
// The byte sequences, in the locale's encoding, of the characters that letter case folding in the
// locale can match against each ASCII character (besides the ASCII letter's other case): "ſ" for
// "s" and "ı" for "i" in UTF-8, for instance.
using FoldTable = std::array<std::vector<std::string>, 128>;

std::string Encoded(wchar_t wide) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const size_t length = std::wcrtomb(bytes, wide, &state);
    return length == static_cast<size_t>(-1) ? std::string() : std::string(bytes, length);
}

FoldTable MakeFoldTable() {
    FoldTable table;
    if (MB_CUR_MAX == 1) {
        return table;
    }
    for (wint_t wide = 0x80; wide < 0x20000; ++wide) {
        const wint_t upper = std::towupper(wide);
        const wint_t lower = std::towlower(wide);
        for (const wint_t ascii : {upper, lower}) {
            if (ascii >= 0x80 || ascii == wide) {
                continue;
            }
            const std::string bytes = Encoded(static_cast<wchar_t>(wide));
            if (bytes.empty()) {
                continue;
            }
            for (const int c :
                 {static_cast<int>(std::towlower(ascii)), static_cast<int>(std::towupper(ascii))}) {
                if (c < 0x80) {
                    table[static_cast<size_t>(c)].push_back(bytes);
                }
            }
        }
    }
    return table;
}

// The table of the locale in use, made once per locale: making it looks at every character.
FoldTable LocaleFoldTable() {
    static std::mutex guard;
    static std::string locale;
    static FoldTable table;
    const std::lock_guard<std::mutex> lock(guard);
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string name = current ? current : "";
    if (name != locale || locale.empty()) {
        table = MakeFoldTable();
        locale = name;
    }
    return table;
}

std::string HexByte(unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    return {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
}

// The literal as a pattern of the fast search: each letter as both its cases and whatever the
// locale folds onto it, every other byte as itself.
std::string LiteralExpression(const std::string& literal, const FoldTable& folds) {
    std::string expression;
    for (const char c : literal) {
        const auto byte = static_cast<unsigned char>(c);
        const std::vector<std::string>& others = folds[byte & 0x7f];
        std::string choice;
        if (std::isalpha(byte)) {
            choice = '[' + HexByte(static_cast<unsigned char>(std::tolower(byte))) +
                     HexByte(static_cast<unsigned char>(std::toupper(byte))) + ']';
        } else {
            choice = HexByte(byte);
        }
        if (!others.empty()) {
            choice = "(?:" + choice;
            for (const std::string& other : others) {
                choice += '|';
                for (const char b : other) {
                    choice += HexByte(static_cast<unsigned char>(b));
                }
            }
            choice += ')';
        }
        expression += choice;
    }
    return expression;
}

// The longest part of the literal whose letters fold onto nothing but their ASCII other case: a
// line that holds the literal, in whatever case the locale allows, holds that part in ASCII cases,
// so a search for the part without regard to ASCII case finds every such line. Empty when every
// letter of the literal has other foldings ("sk" in UTF-8, with "ſ" and the Kelvin sign).
// (Its offset in the literal, and its length.)
std::pair<size_t, size_t> PlainPart(const std::string& literal, const FoldTable& folds) {
    std::pair<size_t, size_t> longest{0, 0};
    size_t start = 0;
    for (size_t at = 0; at < literal.size(); ++at) {
        if (!folds[static_cast<unsigned char>(literal[at]) & 0x7f].empty()) {
            start = at + 1;
        } else if (at + 1 - start > longest.second) {
            longest = {start, at + 1 - start};
        }
    }
    return longest;
}

// Every literal of every alternative of the pattern; empty when one alternative has none.
std::vector<std::string> LiteralsOf(const GrepPattern& pattern) {
    std::vector<std::string> all;
    for (const std::string& alternative : pattern.Alternatives()) {
        const std::vector<std::string> literals = RequiredLiterals::Of(alternative);
        if (literals.empty()) {
            return {};
        }
        all.insert(all.end(), literals.begin(), literals.end());
    }
    return all;
}
// ASCII bytes equal but for letter case.
bool SameAscii(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// The length of the spelling of `c` (its ASCII cases, or one of the locale's other foldings)
// that starts at `at`, or ends there when `backwards`; 0 when none does.
size_t SpellingAt(char c, const FoldTable& folds, const char* block, size_t size, size_t at,
                  bool backwards) {
    if (backwards ? at > 0 && SameAscii(block[at - 1], c) : at < size && SameAscii(block[at], c)) {
        return 1;
    }
    for (const std::string& other : folds[static_cast<unsigned char>(c) & 0x7f]) {
        const size_t length = other.size();
        const bool fits = backwards ? at >= length : size - at >= length;
        if (fits &&
            std::memcmp(block + (backwards ? at - length : at), other.data(), length) == 0) {
            return length;
        }
    }
    return 0;
}
} // namespace

ContentPatterns::FastLiteral ContentPatterns::FastLiteralOf(const std::string& literal) const {
    // A plain part this short would pick out too many lines: the whole literal, with every
    // folding, is searched instead.
    constexpr size_t kShortestPart = 3;
    const auto [offset, length] = PlainPart(literal, pFolds);
    FastLiteral fast;
    if (length < kShortestPart && length != literal.size()) {
        fast.expression = LiteralExpression(literal, pFolds);
        return fast;
    }
    for (size_t at = offset; at < offset + length; ++at) {
        fast.expression += HexByte(static_cast<unsigned char>(literal[at]));
    }
    fast.flags = HS_FLAG_CASELESS;
    fast.partLength = length;
    fast.before = literal.substr(0, offset);
    fast.after = literal.substr(offset + length);
    return fast;
}

bool ContentPatterns::LiteralIsAround(unsigned int literal, const char* block, size_t size,
                                      size_t end) const {
    const FastLiteral& fast = pFastLiterals[literal];
    // UTF-8 spellings are neither prefixes nor suffixes of one another: at most one fits at each
    // step, so walking the rest of the literal from the part outwards decides.
    size_t at = end;
    for (const char c : fast.after) {
        const size_t length = SpellingAt(c, pFolds, block, size, at, false);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    at = end - fast.partLength;
    for (auto c = fast.before.rbegin(); c != fast.before.rend(); ++c) {
        const size_t length = SpellingAt(*c, pFolds, block, size, at, true);
        if (length == 0) {
            return false;
        }
        at -= length;
    }
    return true;
}

ContentPatterns::ContentPatterns(const QStringList& patterns, BackReferences backReferences) {
    std::vector<std::vector<std::string>> literals;
    for (const QString& text : patterns) {
        if (pIndex.contains(text)) {
            continue;
        }
        pIndex.insert(text, static_cast<int>(pPatterns.size()));
        pPatterns.push_back(std::make_unique<GrepPattern>(text));
        pTexts.append(text);
        const GrepPattern& pattern = *pPatterns.back();
        pLeftOut.push_back(pattern.IsValid() && backReferences == BackReferences::Leave &&
                           pattern.HasBackReference());
        literals.push_back(pattern.IsValid() ? LiteralsOf(pattern) : std::vector<std::string>());
        if (pattern.IsValid()) {
            ++pValidCount;
        }
    }
    CompileLiterals(literals);
}

void ContentPatterns::CompileLiterals(const std::vector<std::vector<std::string>>& literals) {
    pFolds = LocaleFoldTable();
    std::vector<std::string> expressions;
    std::vector<unsigned int> flags;
    for (size_t index = 0; index < literals.size(); ++index) {
        if (!pPatterns[index]->IsValid()) {
            continue;
        }
        if (literals[index].empty()) {
            pWithoutLiterals.push_back(static_cast<int>(index));
            continue;
        }
        for (const std::string& literal : literals[index]) {
            FastLiteral fast = FastLiteralOf(literal);
            expressions.push_back(fast.expression);
            flags.push_back(fast.flags);
            pLiteralOwner.push_back(static_cast<int>(index));
            pFastLiterals.push_back(std::move(fast));
        }
    }
    if (expressions.empty()) {
        return;
    }
    std::vector<const char*> texts;
    std::vector<unsigned int> ids;
    for (size_t i = 0; i < expressions.size(); ++i) {
        texts.push_back(expressions[i].c_str());
        ids.push_back(static_cast<unsigned int>(i));
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(texts.data(), flags.data(), ids.data(),
                         static_cast<unsigned int>(texts.size()), HS_MODE_BLOCK, nullptr,
                         &pDatabase, &error) != HS_SUCCESS ||
        hs_alloc_scratch(pDatabase, &pScratch) != HS_SUCCESS) {
        // Without the fast search every pattern is still found, line by line.
        hs_free_compile_error(error);
        hs_free_database(pDatabase);
        pDatabase = nullptr;
        for (const int owner : pLiteralOwner) {
            if (pWithoutLiterals.empty() || pWithoutLiterals.back() != owner) {
                pWithoutLiterals.push_back(owner);
            }
        }
        pLiteralOwner.clear();
        pFastLiterals.clear();
    }
}

ContentPatterns::~ContentPatterns() {
    hs_free_scratch(pScratch);
    hs_free_database(pDatabase);
}
