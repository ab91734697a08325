// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/CliSession.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One command of purgewell-cli. Run reads the arguments after the command's name through the
// options the command takes, answers --help with those options, and gives the exit status:
// 0 success (nothing found), 1 adware found (scan), a signature that does not match (verify) or a
// system that changed since a saved report (report --compare) or an available update
// (check-update), 2 an error.
class CliCommand {
public:
    virtual ~CliCommand() = default;

    virtual QString Name() const = 0;
    // One line on what the command does, for its --help.
    virtual QString Summary() const = 0;
    // `resources`: the folder of the application's resources; empty: the one beside the program.
    int Run(const QStringList& arguments, const QString& resources = QString());
    // The command's rows of the table that the manual page and the shell completion are made
    // from (purgewell-cli --print-commands), tab-separated: "command NAME SUMMARY", then
    // "argument NAME ARG DESCRIPTION" and "option NAME --FLAG VALUE HELP" (VALUE empty for a flag).
    QString TableRows() const;

protected:
    CliCommand() = default;
    CliCommand(const CliCommand&) = default;
    CliCommand& operator=(const CliCommand&) = default;

    // The options the command takes ("--home", "--json", ...).
    virtual QStringList Options() const = 0;
    // The positional arguments, as named in the help: {name, description}.
    virtual std::vector<std::pair<QString, QString>> Positional() const { return {}; }
    virtual int Execute(CliOptions options) = 0;
};

class ScanCommand : public CliCommand {
public:
    QString Name() const override { return QStringLiteral("scan"); }
    QString Summary() const override;

protected:
    QStringList Options() const override;
    int Execute(CliOptions options) override;
};

class UpdateCommand : public CliCommand {
public:
    QString Name() const override { return QStringLiteral("update"); }
    QString Summary() const override;

protected:
    QStringList Options() const override;
    int Execute(CliOptions options) override;
};

class VerifyCommand : public CliCommand {
public:
    QString Name() const override { return QStringLiteral("verify"); }
    QString Summary() const override;

protected:
    QStringList Options() const override;
    std::vector<std::pair<QString, QString>> Positional() const override;
    int Execute(CliOptions options) override;
};

class ReportCommand : public CliCommand {
public:
    QString Name() const override { return QStringLiteral("report"); }
    QString Summary() const override;

protected:
    QStringList Options() const override;
    int Execute(CliOptions options) override;
};

class BrowsersCommand : public CliCommand {
public:
    QString Name() const override { return QStringLiteral("browsers"); }
    QString Summary() const override;

protected:
    QStringList Options() const override;
    int Execute(CliOptions options) override;
};

class CheckUpdateCommand : public CliCommand {
public:
    QString Name() const override { return QStringLiteral("check-update"); }
    QString Summary() const override;

protected:
    QStringList Options() const override;
    int Execute(CliOptions options) override;
};

class RestoreCommand : public CliCommand {
public:
    QString Name() const override { return QStringLiteral("restore"); }
    QString Summary() const override;

protected:
    QStringList Options() const override;
    std::vector<std::pair<QString, QString>> Positional() const override;
    int Execute(CliOptions options) override;
};

class WatchCommand : public CliCommand {
public:
    QString Name() const override { return QStringLiteral("watch"); }
    QString Summary() const override;

protected:
    QStringList Options() const override;
    int Execute(CliOptions options) override;
};

// The whole tool: the arguments after the program's name, the exit status. `resources` stands in
// for the folder beside the program, for a host that is not the built program.
int RunCommandLine(const QStringList& arguments, const QString& resources = QString());
