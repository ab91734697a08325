// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "content/ContentPatterns.h"

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What the content search found in one extension: which patterns some line matched, and whether a
// file or folder could not be read (where grep would end with exit code 2 if nothing matched).
struct ContentMatches {
    std::vector<bool> matched;
    bool readError = false;
    // True when some content was left unsearched (a file past its cap, the scan's byte budget
    // spent): a pattern not matched may still be there. `cutReason` says why, for the user.
    bool cut = false;
    QString cutReason;
    // For each pattern left out of the matching, the lines that hold its literals, each ended by a
    // line break: the caller confirms them when it needs the answer.
    std::map<int, std::string> candidates;
};

// Answers whether one of the lines (each ended by a line break) matches the pattern of that index.
using CandidateConfirmation = std::function<bool(int pattern, const std::string& lines)>;

// The search of one extension's files for every pattern at once. Files are fed in pieces of any
// size; lines are what grep calls lines: text between line breaks, where a file holding a NUL byte
// (which grep reads as binary data) has its NUL bytes read as line breaks too.
class ContentSearch {
public:
    // `confirm` confirms the lines gathered for a pattern left out of the matching once they pass
    // kCandidateCap; without it they are all left to the caller.
    explicit ContentSearch(const ContentPatterns& patterns, CandidateConfirmation confirm = {});

    // Searches the bytes, as far as the scan's byte budget allows: past it the rest is cut.
    void Feed(const char* data, size_t size);
    // Ends the file being fed: its last line counts even without a line break.
    void EndFile();
    void NoteReadError() { pMatches.readError = true; }
    // Notes that content was left unsearched; the first reason is the one told.
    void NoteCut(const QString& reason);
    // Whether feeding more is of no use: everything is found, or the budget is spent.
    bool Stopped() const { return Done() || pBudgetSpent; }
    // True once every valid pattern matched: nothing more can be learnt from further files. A
    // pattern left out of the matching never counts as matched here.
    bool Done() const { return pMatchedCount == pPatterns.ValidCount(); }
    const ContentMatches& Matches() const { return pMatches; }

    // Lines longer than this are searched in pieces of this size, so one endless line cannot take
    // all memory.
    static constexpr size_t kLineCap = 64 * 1024 * 1024;
    // The most bytes of lines gathered for one left-out pattern before they are confirmed.
    static constexpr size_t kCandidateCap = 16 * 1024 * 1024;

private:
    friend struct LiteralHit;
    void SearchLines(const char* block, size_t size);
    void ConfirmAround(int pattern, const char* block, size_t size, size_t end);
    void Confirm(int pattern, const char* line, size_t length);

    void Gather(int pattern, const char* line, size_t length);

    const ContentPatterns& pPatterns;
    CandidateConfirmation pConfirm;
    ContentMatches pMatches;
    int pMatchedCount = 0;
    bool pBudgetSpent = false;
    std::string pPending;
    // Per pattern, the end of the last line of the current block given to the full parser, so a
    // line with many literal hits is read once.
    std::vector<size_t> pConfirmedUpTo;
};
