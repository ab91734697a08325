// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/CliOutput.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <vector>

class CAdwareDetectionGroup;
class CliSession;

// What a removal from the command line did.
struct CliRemovalResult {
    struct Moved {
        QString from; // where the item was
        QString to;   // where it is now; empty when it could not be told apart in the folder
    };
    int findings = 0;            // the findings removed: every one that is not optional
    QString destination;         // the removal folder in the Trash
    std::vector<Moved> moved;    // handed-over items that left their place, in the order received
    struct Reset {
        QString setting; // the finding's description
        QString backup;  // the copy of its file as it was, in the removal folder
    };
    std::vector<Reset> reset;    // browser settings and policy entries taken out of their files
    QStringList notMoved;        // handed-over items still in their place
    bool cancelled = false;      // the browser question or the administrator prompt was declined
    bool findingsFailed = false; // a finding reported a problem of its own (see the messages)
    bool restartNeeded = false;
    QString error; // the message of an error that stopped the run

    // 0: every chosen finding was dealt with; 1: something stayed; 2: an error stopped the run.
    int ExitStatus() const;
    void Print(std::FILE* out) const;
    Json ToJson() const;
};

// Removes, after a scan, what the detection window ticks by default (every finding that is not
// optional) through the findings' own removal and the scanner's removal run, exactly as the
// window does. The browser question is answered Yes when `yes` is set, else asked on the terminal
// when standard input is one, else answered No. A restart that a finding asks for is reported,
// never performed.
CliRemovalResult RemoveFindings(CliSession& session,
                                const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups,
                                bool yes);
