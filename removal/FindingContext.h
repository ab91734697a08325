// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SpecialFolders.h"

#include <QString>

// What a finding is made from besides its signature item: the folders of the scan and the login
// items the scan read. The scan hands it over as a value; a finding keeps what it needs of it and
// never calls back.
struct FindingContext {
    SpecialFolders folders;
    // The login items as the scan read them (GetLoginItems), one text.
    QString loginItems;
};
