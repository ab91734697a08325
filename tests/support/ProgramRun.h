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

// Runs the built purgewell-cli.
ProgramRun RunCli(const QStringList& arguments);
