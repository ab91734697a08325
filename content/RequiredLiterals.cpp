// SPDX-License-Identifier: GPL-3.0-or-later
#include "content/RequiredLiterals.h"

#include <algorithm>
#include <cctype>

namespace {
// Any one of `strings` appears in every match; `any` when no such set is known.
struct Factor {
    // `any` true means nothing is known; a default Factor is that case.
    bool any = true;
    std::vector<std::string> strings;
};

// Thrown wherever the reader meets syntax it does not model; Of then answers no literals.
struct Unsure {};

size_t ShortestLength(const Factor& factor) {
    // npos when the set is empty.
    size_t shortest = std::string::npos;
    for (const std::string& text : factor.strings) {
        shortest = std::min(shortest, text.size());
    }
    return shortest;
}

// Longer literals are rarer in ordinary text, and fewer of them cost less to look for.
bool Better(const Factor& candidate, const Factor& best) {
    // A known set beats an unknown one. Otherwise the longer shortest string wins, then the
    // smaller set: {"abcd"} beats {"abc","wxyz"}, and {"foo"} beats {"bar","baz"}.
    if (best.any) {
        return true;
    }
    const size_t a = ShortestLength(candidate);
    const size_t b = ShortestLength(best);
    return a != b ? a > b : candidate.strings.size() < best.strings.size();
}

// Reads one alternative by recursive descent from pAt, answering a set of strings of which every
// match must hold one.
class Reader {
public:
    explicit Reader(const std::string& text) : pText(text) {}

    Factor Whole() {
        Factor factor = Alternation();
        // Alternation stops at an unmatched ')', so leftover text, as in "a)b", makes the reader
        // unsure.
        if (pAt != pText.size()) {
            throw Unsure{};
        }
        return factor;
    }

private:
    enum class Atom { Literal, Group, Other };

    bool AtEnd() const { return pAt >= pText.size(); }
    char Peek() const { return pText[pAt]; }

    Factor Alternation() {
        Factor result = Concatenation();
        while (!AtEnd() && Peek() == '|') {
            ++pAt;
            const Factor next = Concatenation();
            // One branch with nothing known makes the whole alternation unknown, and it stays so
            // for later branches. Otherwise the sets are joined: "foo|bar" needs "foo" or "bar".
            if (result.any || next.any) {
                result = Factor{};
            } else {
                result.strings.insert(result.strings.end(), next.strings.begin(),
                                      next.strings.end());
            }
        }
        return result;
    }

    Factor Concatenation() {
        Factor best;
        std::string run;
        const auto consider = [&best](const Factor& candidate) {
            // A set holding an empty string says nothing, so it is never kept.
            if (!candidate.any && ShortestLength(candidate) > 0 && Better(candidate, best)) {
                best = candidate;
            }
        };
        const auto flush = [&run, &consider] {
            if (!run.empty()) {
                consider(Factor{false, {run}});
                run.clear();
            }
        };
        while (!AtEnd() && Peek() != '|' && Peek() != ')') {
            char literal = 0;
            Factor group;
            const Atom atom = ReadAtom(literal, group);
            const int minimum = ReadQuantifiers();
            // A literal that must appear at least once joins the run. After a quantifier, the next
            // atom need not follow it directly, so the run is closed: "ab+c" gives "ab" and "c",
            // and "ab" is kept.
            if (atom == Atom::Literal && minimum > 0) {
                run += literal;
                if (minimum != 1 || pQuantified) {
                    flush();
                }
            } else {
                // Anything else breaks the run, and a group counts only when it must appear:
                // "(foo)?" adds nothing, while "x(foo|bar)" keeps {"foo","bar"} over {"x"}.
                flush();
                if (atom == Atom::Group && minimum > 0) {
                    consider(group);
                }
            }
        }
        flush();
        return best;
    }

    // Answers the least number of repeats the quantifiers after an atom allow (1 with none);
    // pQuantified tells whether there was one.
    int ReadQuantifiers() {
        // minimum starts at 1 and is only lowered, so the answer is 0 or 1: "a{3}" gives 1, while
        // "a{3}*", "a+?" and "a{,2}" give 0. pQuantified is set by every quantifier.
        int minimum = 1;
        pQuantified = false;
        while (!AtEnd()) {
            const char c = Peek();
            if (c == '*' || c == '?') {
                minimum = 0;
            } else if (c == '{') {
                minimum = std::min(minimum, ReadInterval());
                pQuantified = true;
                continue;
            } else if (c != '+') {
                break;
            }
            pQuantified = true;
            ++pAt;
        }
        return minimum;
    }

    // "{m}", "{m,}", "{,n}" or "{m,n}"; anything else is not understood here.
    int ReadInterval() {
        // pAt is on '{'. Example: "{2,5}" answers 2 and "{,5}" answers 0. "{}", "{,}", "{x}", a
        // missing '}', or a lower bound of more than four digits throw Unsure, which also keeps
        // std::stoi in range.
        const size_t close = pText.find('}', pAt);
        if (close == std::string::npos) {
            throw Unsure{};
        }
        const std::string inside = pText.substr(pAt + 1, close - pAt - 1);
        const size_t comma = inside.find(',');
        const std::string low = inside.substr(0, comma);
        const std::string high =
            comma == std::string::npos ? std::string() : inside.substr(comma + 1);
        const auto digits = [](const std::string& text) {
            return std::all_of(text.begin(), text.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        };
        if (!digits(low) || !digits(high) || (low.empty() && high.empty()) || low.size() > 4) {
            throw Unsure{};
        }
        pAt = close + 1;
        return low.empty() ? 0 : std::stoi(low);
    }

    Atom ReadAtom(char& literal, Factor& group) {
        const char c = Peek();
        ++pAt;
        switch (c) {
        case '(': {
            group = Alternation();
            if (AtEnd() || Peek() != ')') {
                throw Unsure{};
            }
            ++pAt;
            return Atom::Group;
        }
        case '[':
            SkipBracket();
            return Atom::Other;
        case '\\':
            return ReadEscape(literal);
        // A quantifier where an atom belongs is syntax not modelled here, so the reader gives up.
        case '*':
        case '+':
        case '?':
        case '{':
            throw Unsure{};
        // These match no fixed byte, so they break a run.
        case '.':
        case '^':
        case '$':
            return Atom::Other;
        default:
            break;
        }
        // A byte of a multi-byte character is not taken as a literal.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return Atom::Other;
        }
        literal = c;
        return Atom::Literal;
    }

    // "\." and the like are the character itself; a letter or digit after a backslash is a class,
    // an anchor or a back-reference.
    Atom ReadEscape(char& literal) {
        // A backslash at the very end is unsure.
        if (AtEnd()) {
            throw Unsure{};
        }
        const auto c = static_cast<unsigned char>(Peek());
        ++pAt;
        // A letter or digit after a backslash, or '<', '>', '`' or '\'', makes a class, anchor or
        // back-reference with no fixed byte. Taking one as Other only loses a literal, never adds
        // a wrong one.
        if (c >= 0x80 || std::isalnum(c) || c == '<' || c == '>' || c == '`' || c == '\'') {
            return Atom::Other;
        }
        literal = static_cast<char>(c);
        return Atom::Literal;
    }

    void SkipBracket() {
        // A ']' first in the list, after an optional '^', is a member, not the end.
        if (!AtEnd() && Peek() == '^') {
            ++pAt;
        }
        if (!AtEnd() && Peek() == ']') {
            ++pAt;
        }
        while (!AtEnd() && Peek() != ']') {
            // A class item such as "[:alpha:]" is skipped whole, so its own ']' does not end the
            // list.
            if (Peek() == '[' && pAt + 1 < pText.size() &&
                (pText[pAt + 1] == ':' || pText[pAt + 1] == '=' || pText[pAt + 1] == '.')) {
                const char close[] = {pText[pAt + 1], ']', '\0'};
                const size_t end = pText.find(close, pAt + 2);
                if (end == std::string::npos) {
                    throw Unsure{};
                }
                pAt = end + 2;
                continue;
            }
            ++pAt;
        }
        // No closing ']' is unsure.
        if (AtEnd()) {
            throw Unsure{};
        }
        ++pAt;
    }

    const std::string& pText;
    size_t pAt = 0;
    bool pQuantified = false;
};
} // namespace

std::vector<std::string> RequiredLiterals::Of(const std::string& alternative) {
    try {
        // Example: "foo(bar|baz)+" gives {"foo"}, since the group's set ties on length but has
        // more strings. ".*" or "a?" gives nothing, as does any alternative the reader is unsure
        // of.
        const Factor factor = Reader(alternative).Whole();
        if (factor.any) {
            return {};
        }
        return factor.strings;
    } catch (const Unsure&) {
        return {};
    }
}
