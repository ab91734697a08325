// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/TerminalUserInterface.h"
#include "network/NetworkAccess.h"
#include "session/Session.h"
#include "scripts/HelperScripts.h"

#include <QStringList>
#include <memory>

// The options the commands share, read from their arguments by CliCommand::Run.
struct CliOptions {
    QString home;       // --home DIR; empty: the user's own home
    QString systemRoot; // --system-root DIR; empty: the machine's own "/"
    QString publicKey;  // --public-key PEM; empty: the key shipped in Resources
    QString output;     // --output FILE
    QString compare;    // --compare FILE
    QString download;   // --download DIR
    bool offline = false;
    bool json = false;
    bool remove = false;
    bool yes = false;
    bool list = false;
    bool forget = false;
    QStringList positional;
    QString resources; // the application's resources; empty: those beside the program
    // The command only reads the home: nothing is made, installed, locked or logged there.
    bool readOnly = false;

    // The folders of the home in use.
    SpecialFolders Folders() const;
};

// What a command runs on: the folders of the home in use, the terminal as user interface, the
// network, the helper scripts, and the core session made over them exactly as the application
// makes it.
class CliSession {
public:
    explicit CliSession(const CliOptions& options);
    ~CliSession();

    SpecialFolders& Folders() { return pServices.folders; }
    TerminalUserInterface& UI() { return pUI; }
    NetworkAccess& Network() { return pNetwork; }
    HelperScripts& Scripts() { return *pScripts; }
    // Makes the core session on first use, which loads the signatures.
    Session& Core();

private:
    SessionServices pServices;
    TerminalUserInterface pUI;
    NetworkAccess pNetwork;
    std::unique_ptr<HelperScripts> pScripts;
    std::unique_ptr<Session> pSession;
};
