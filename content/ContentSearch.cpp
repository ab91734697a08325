// SPDX-License-Identifier: GPL-3.0-or-later
#include "content/ContentSearch.h"

#include "platform/ScanCoverage.h"

#include <hs.h>

#include <algorithm>
#include <cstring>

// Context handed to hs_scan for one block: the search to update, and the block and size that the
// hit offsets are measured in.
struct LiteralHit {
    ContentSearch* search;
    const char* block;
    size_t size;

    // Called for each literal hit, where `to` is the offset just past the hit. A hit counts only
    // for a pattern not yet matched, and only when the whole literal is there, since the fast
    // search may hold just part of it. Answering 1 makes hs_scan stop, which happens once every
    // valid pattern has matched.
    static int OnMatch(unsigned int id, unsigned long long, unsigned long long to, unsigned int,
                       void* context) {
        auto* hit = static_cast<LiteralHit*>(context);
        ContentSearch& search = *hit->search;
        const int pattern = search.pPatterns.OwnerOfLiteral(id);
        if (!search.pMatches.matched[static_cast<size_t>(pattern)] &&
            search.pPatterns.LiteralIsAround(id, hit->block, hit->size, static_cast<size_t>(to))) {
            search.ConfirmAround(pattern, hit->block, hit->size, static_cast<size_t>(to));
        }
        return search.Done() ? 1 : 0;
    }
};

// pConfirmedUpTo and pMatches.matched hold one entry per pattern, indexed as in ContentPatterns.
ContentSearch::ContentSearch(const ContentPatterns& patterns, CandidateConfirmation confirm)
    : pPatterns(patterns), pConfirm(std::move(confirm)),
      pConfirmedUpTo(static_cast<size_t>(patterns.Count()), 0) {
    pMatches.matched.assign(static_cast<size_t>(patterns.Count()), false);
}

void ContentSearch::NoteCut(const QString& reason) {
    if (!pMatches.cut) {
        pMatches.cut = true;
        pMatches.cutReason = reason;
    }
}

void ContentSearch::Feed(const char* data, size_t size) {
    if (Stopped() || size == 0) {
        return;
    }
    // The bytes come out of the scan's shared budget. When fewer are granted, only the granted
    // prefix is searched, and Stopped() turns true for later calls.
    const auto granted = static_cast<size_t>(ScanCoverage::TakeFromCurrent(static_cast<qint64>(size)));
    if (granted < size) {
        pBudgetSpent = true;
        NoteCut(QStringLiteral("the scan's content budget is spent"));
        size = granted;
        if (size == 0) {
            return;
        }
    }
    // What is pending holds no line break: it is the start of a line.
    const size_t start = pPending.size();
    pPending.append(data, size);
    // Only the newly added bytes need replacing: earlier pending bytes were replaced when they
    // came.
    std::replace(pPending.begin() + static_cast<std::ptrdiff_t>(start), pPending.end(), '\0', '\n');
    // Example: pending "ab", then "c\nde" gives "abc\nde". The block "abc" is searched (it ends
    // before the last break), and "de" stays pending.
    const size_t lastBreak = pPending.rfind('\n');
    if (lastBreak != std::string::npos) {
        SearchLines(pPending.data(), lastBreak);
        pPending.erase(0, lastBreak + 1);
    }
    // A line with no break that reaches kLineCap is searched as it stands and dropped, so a match
    // across the cut is not seen.
    if (pPending.size() >= kLineCap) {
        SearchLines(pPending.data(), pPending.size());
        pPending.clear();
    }
}

void ContentSearch::EndFile() {
    // Skipped once Done, since nothing more can match.
    if (!pPending.empty() && !Done()) {
        SearchLines(pPending.data(), pPending.size());
    }
    pPending.clear();
}

void ContentSearch::SearchLines(const char* block, size_t size) {
    // Offsets in pConfirmedUpTo are relative to one block, so they restart with every block.
    std::fill(pConfirmedUpTo.begin(), pConfirmedUpTo.end(), 0);
    if (pPatterns.Literals() != nullptr && size > 0) {
        LiteralHit hit{this, block, size};
        hs_scan(pPatterns.Literals(), block, static_cast<unsigned int>(size), 0,
                pPatterns.Scratch(), &LiteralHit::OnMatch, &hit);
    }
    // Patterns with no literals get every line of the block in turn until one matches. Confirm
    // never marks a left-out pattern, so its lines are all gathered unless Gather confirms them.
    for (const int pattern : pPatterns.WithoutLiterals()) {
        size_t lineStart = 0;
        while (!pMatches.matched[static_cast<size_t>(pattern)]) {
            const void* found = std::memchr(block + lineStart, '\n', size - lineStart);
            const size_t lineEnd =
                found ? static_cast<size_t>(static_cast<const char*>(found) - block) : size;
            Confirm(pattern, block + lineStart, lineEnd - lineStart);
            if (lineEnd >= size) {
                break;
            }
            lineStart = lineEnd + 1;
        }
    }
}

void ContentSearch::ConfirmAround(int pattern, const char* block, size_t size, size_t end) {
    // The literal ends at `end` and holds no line break: its line is the one around end - 1.
    const size_t inside = end > 0 ? end - 1 : 0;
    size_t& confirmedUpTo = pConfirmedUpTo[static_cast<size_t>(pattern)];
    // A later hit on a line already given to the parser for this pattern is dropped.
    if (inside < confirmedUpTo) {
        return;
    }
    // memrchr looks only at the bytes before inside, so a break at inside itself is never taken as
    // the line's start.
    const void* before = inside > 0 ? memrchr(block, '\n', inside) : nullptr;
    const size_t lineStart =
        before ? static_cast<size_t>(static_cast<const char*>(before) - block) + 1 : 0;
    const void* after = std::memchr(block + inside, '\n', size - inside);
    const size_t lineEnd =
        after ? static_cast<size_t>(static_cast<const char*>(after) - block) : size;
    confirmedUpTo = lineEnd + 1;
    Confirm(pattern, block + lineStart, lineEnd - lineStart);
}

// Reached only for a pattern not yet matched, which keeps pMatchedCount from counting a pattern
// twice.
void ContentSearch::Confirm(int pattern, const char* line, size_t length) {
    if (pPatterns.IsLeftOut(pattern)) {
        Gather(pattern, line, length);
        return;
    }
    if (pPatterns.Pattern(pattern).MatchesLine(line, length)) {
        pMatches.matched[static_cast<size_t>(pattern)] = true;
        ++pMatchedCount;
    }
}

void ContentSearch::Gather(int pattern, const char* line, size_t length) {
    std::string& lines = pMatches.candidates[pattern];
    lines.append(line, length);
    lines.push_back('\n');
    // Without a confirmation callback, or below kCandidateCap bytes, the lines are kept for the
    // caller.
    if (!pConfirm || lines.size() < kCandidateCap) {
        return;
    }
    // Enough to confirm now: the memory held for one extension stays bounded.
    const bool matched = pConfirm(pattern, lines);
    // The lines are dropped either way; if they held no match, gathering starts over with the next
    // line. A match found here sets matched but leaves pMatchedCount as it is, so Done() is not
    // affected.
    pMatches.candidates.erase(pattern);
    if (matched) {
        pMatches.matched[static_cast<size_t>(pattern)] = true;
    }
}
