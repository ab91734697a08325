#pragma once

#include <QStringList>

// The commands of purgewell-cli. Each takes the arguments after its name and returns the exit
// status: 0 success (nothing found), 1 adware found (scan), a signature that does not match
// (verify), a system that changed since a saved report (report --compare) or an available update
// (check-update), 2 an error.
int RunScanCommand(const QStringList& arguments);
int RunUpdateCommand(const QStringList& arguments);
int RunVerifyCommand(const QStringList& arguments);
int RunReportCommand(const QStringList& arguments);
int RunCheckUpdateCommand(const QStringList& arguments);
