#pragma once

#include <QStringList>

// The commands of purgewell-cli. Each takes the arguments after its name and returns the exit
// status: 0 success (nothing found), 1 adware found (scan) or a signature that does not match
// (verify), 2 an error.
int RunScanCommand(const QStringList& arguments);
int RunUpdateCommand(const QStringList& arguments);
int RunVerifyCommand(const QStringList& arguments);
