// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ScanCoverage.h"
#include "platform/SpecialFolders.h"
#include "signatures/SignaturePairStore.h"

class UserInterface;
class NetworkAccess;
class HelperScripts;

// What the scanner needs from the program that hosts it: the folders, the user interface, the
// network and the helper scripts. The host owns them and keeps them alive as long as the scanner.
struct ScannerServices {
    SpecialFolders folders;
    UserInterface* ui = nullptr;
    NetworkAccess* network = nullptr;
    HelperScripts* scripts = nullptr;
    // The public key that signatures must verify against; empty: "qorv_pub.pem" in Resources.
    QString publicKeyPath;
    // Skip the signature server: use the local (or shipped) signatures as they are.
    bool offline = false;
    // How long an update of the signatures waits for another Purgewell working on the same home.
    int lockTimeoutSeconds = 30;
    // Hears each step of a replacement of the local signature pair; tests stop an update there.
    SignaturePairStore::StepHook pairStoreHook;
    // Bytes of file and archive contents one scan searches at most (see ScanCoverage).
    qint64 contentByteBudget = ScanCoverage::kDefaultByteBudget;
};
