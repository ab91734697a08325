// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliSession.h"

#include <QDir>

// A read-only command gets folders made only for reading, with the user's home and the resources
// beside the program filling in for empty options.
SpecialFolders CliOptions::Folders() const {
    if (readOnly) {
        return SpecialFolders::BuildToRead(home.isEmpty() ? QDir::homePath() : home,
                                           resources.isEmpty()
                                               ? SpecialFolders::ResourcesBesideProgram()
                                               : resources)
            .WithSystemRoot(systemRoot);
    }
    // Without given resources the home is passed on as it is, even when empty.
    if (resources.isEmpty()) {
        return SpecialFolders::ForHome(home, systemRoot);
    }
    return SpecialFolders::Build(home.isEmpty() ? QDir::homePath() : home, resources)
        .WithSystemRoot(systemRoot);
}

// The folders are set first: the helper scripts are made from their resources and home, and the
// services then point at this object's own members.
CliSession::CliSession(const CliOptions& options) {
    pServices.folders = options.Folders();
    pServices.ui = &pUI;
    pServices.network = &pNetwork;
    pScripts = std::make_unique<HelperScripts>(pServices.folders.resources, pServices.folders.home);
    pServices.scripts = pScripts.get();
    pServices.signatures.publicKeyPath = options.publicKey;
    pServices.signatures.offline = options.offline;
}

CliSession::~CliSession() = default;

// The first call makes the session from the services as they stand then; every later call returns
// that same session.
Session& CliSession::Core() {
    if (!pSession) {
        pSession = std::make_unique<Session>(pServices);
    }
    return *pSession;
}
