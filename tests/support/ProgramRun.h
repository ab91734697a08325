// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a program run as a separate process answered.
struct ProgramRun {
    int exitCode = -1; // -1 when it crashed or did not finish
    QString out;
    QString err;
};

// Runs `program` with standard input that is not a terminal and waits for it (two minutes at
// most, then the test fails).
ProgramRun
RunProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Runs the command-line tool in this process, its standard output and error captured and its
// standard input not a terminal, as the built program would run (in purgewell_test_support_cli).
ProgramRun RunCli(const QStringList& arguments);

// Runs the built purgewell-cli, for what only a separate process shows (its exit, a second
// Purgewell at work on the same home).
ProgramRun RunCliProgram(const QStringList& arguments);
