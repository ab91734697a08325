// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "removal/RemovalPlan.h"

#include <QString>
#include <vector>

// What one removal run did, for the front ends to show in their own way. The user has already
// been told through the user interface; this is the same outcome as data. `outcomes` holds what
// became of each step of the plan; the other lists are read from them.
struct RemovalResult {
    struct Step {
        int finding = 0; // the index of its finding in the plan
        RemovalStep step;
        StepOutcome outcome;
    };

    struct Moved {
        QString from; // where the item was
        QString to;   // where it is now; empty when it could not be told apart in the folder
    };
    struct Stayed {
        QString path;
        QString reason;
    };
    struct Reset {
        QString setting; // the finding's description
        QString backup;  // where its file as it was was copied
    };
    struct Refused {
        QString finding; // the finding's description
        QString problem; // what it told the user
    };

    int findings = 0;             // the findings the run was given
    std::vector<Step> outcomes;   // one for each step of the plan, in the plan's order
    QString destination;          // the removal folder in the Trash, with a trailing slash
    std::vector<Moved> moved;     // handed-over items that left their place, in the order received
    std::vector<Stayed> stayed;   // handed-over items still in their place, and why
    std::vector<Refused> refused; // findings that would not be removed, and why
    std::vector<Reset> reset;     // browser settings reset, each with its file's copy
    bool cancelled = false;       // the browser question or the administrator prompt was declined
    bool restartNeeded = false;   // a restart step of the plan was done
    QString error;                // the message of an error that stopped the run

    // Every finding dealt with and every handed-over item moved.
    bool Complete() const {
        return error.isEmpty() && !cancelled && refused.empty() && stayed.empty();
    }
};
