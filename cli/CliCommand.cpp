// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "platform/AppVersion.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

namespace {
// Every option of the tool, with the name of its value (empty for a flag) and its help.
struct OptionSpec {
    // The option's long name without dashes; commands list it with two dashes in Options(), and
    // Spec matches on that form.
    const char* name;
    // Run tells a value-taking option from a flag by whether the first character here is the
    // terminating null.
    const char* valueName;
    const char* help;
};
// Every command draws on this one table, but a command only gets the rows whose "--name" it lists
// in Options(), in that list's order.
const OptionSpec kOptions[] = {
    {"home", "DIR", "Work on the home folder DIR instead of your own."},
    {"system-root", "DIR",
     "Read the machine's folders (/Library, /System, /Applications, ...) below DIR: a Mac disk "
     "mounted there."},
    {"public-key", "PEM", "Check signatures with the public key PEM instead of the shipped one."},
    {"offline", "", "Use the signatures at hand; do not ask the signature server."},
    {"json", "", "Write the result as JSON."},
    {"remove", "", "Move the findings that are not optional into the Trash."},
    {"yes", "", "Answer Yes to the questions (quitting the browsers, putting back, deleting)."},
    {"output", "FILE", "Write the report into FILE."},
    {"compare", "OLD.json", "Compare the system with a report saved with --json."},
    {"download", "DIR", "Also download the update's archive into DIR, verified."},
    {"list", "", "List the removals and their items."},
    {"forget", "", "Delete the removal's items and its journal for good."},
};

// Searches the table in order and returns a pointer into the static array, valid for the whole
// run; a flag with no row, such as a misspelling in some Options(), gives nullptr and is skipped
// by its callers.
const OptionSpec* Spec(const QString& flag) {
    for (const OptionSpec& spec : kOptions) {
        if (flag == QStringLiteral("--") + QLatin1String(spec.name)) {
            return &spec;
        }
    }
    return nullptr;
}

// RunCommandLine prints this on stdout for --help (status 0), and on stderr with status 2 when no
// argument is given or the command is unknown.
QString Usage() {
    return QStringLiteral(
        "usage: purgewell-cli --version\n"
        "       purgewell-cli scan [--home DIR] [--system-root DIR] [--public-key PEM] [--offline]"
        " [--json] [--remove [--yes]]\n"
        "       purgewell-cli update [--home DIR] [--public-key PEM]\n"
        "       purgewell-cli verify FILE SIG [--public-key PEM]\n"
        "       purgewell-cli report [--home DIR] [--system-root DIR] [--output FILE] [--json]\n"
        "       purgewell-cli report --compare OLD.json [--home DIR] [--system-root DIR] [--json]\n"
        "       purgewell-cli browsers [--home DIR] [--system-root DIR] [--json]\n"
        "       purgewell-cli check-update [--home DIR] [--json] [--public-key PEM]"
        " [--download DIR]\n"
        "       purgewell-cli restore --list [--home DIR] [--json]\n"
        "       purgewell-cli restore RUN [ITEM...] [--home DIR] [--system-root DIR] [--yes]\n"
        "       purgewell-cli restore --forget RUN [--home DIR] [--yes]\n"
        "       purgewell-cli watch [--home DIR] [--system-root DIR] [--public-key PEM] [--offline]"
        " [--json]\n"
        "Each command's options: purgewell-cli COMMAND --help\n");
}
} // namespace

// Builds a parser from this command's own options only, so an option that belongs to another
// command is reported as unknown here.
int CliCommand::Run(const QStringList& arguments, const QString& resources) {
    QCommandLineParser parser;
    parser.setApplicationDescription(Summary());
    // Lets "-home DIR" be read as "--home DIR" instead of as the short options h, o, m and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show these options."));
    parser.addOption(help);
    // Kept for the isSet lambda below, which consults it again after parsing.
    const QStringList flags = Options();
    for (const QString& flag : flags) {
        const OptionSpec* spec = Spec(flag);
        if (!spec) {
            continue;
        }
        parser.addOption(QCommandLineOption(QLatin1String(spec->name),
                                            QString::fromUtf8(spec->help),
                                            QString::fromUtf8(spec->valueName)));
    }
    for (const auto& [name, description] : Positional()) {
        parser.addPositionalArgument(name, description);
    }

    // Example: "scan --json --home" ends with "--home", whose value name is "DIR", so the tool
    // fails with "--home needs a value". A single-dash "-home" at the end does not match the list
    // and is left to Qt's own error text.
    CliOptions options;
    // A value-taking option at the very end has no value: said in the tool's own words.
    if (!arguments.isEmpty() && flags.contains(arguments.last()) && Spec(arguments.last()) &&
        *Spec(arguments.last())->valueName != '\0') {
        return Fail(QStringLiteral("%1 needs a value").arg(arguments.last()));
    }
    // Qt takes the first item as the program's name, so the command's name is put in front and the
    // real arguments are parsed from the second item on.
    if (!parser.parse(QStringList{QStringLiteral("purgewell-cli ") + Name()} + arguments)) {
        // The first unknown name is always printed with two dashes, so "-x" is reported as "--x".
        const QStringList unknown = parser.unknownOptionNames();
        return Fail(unknown.isEmpty()
                        ? parser.errorText()
                        : QStringLiteral("unknown option \"--%1\"").arg(unknown.first()));
    }
    // Checked only after a successful parse, so "--help --bogus" still fails on the unknown
    // option.
    if (parser.isSet(help)) {
        // Qt names the program by the path it was started with; the help names the command.
        QString text = parser.helpText();
        // Example: a first line "Usage: /usr/local/bin/purgewell-cli [options] FILE" becomes
        // "Usage: purgewell-cli verify [options] FILE"; with no " [options]" on the first line the
        // text stays as Qt wrote it, and with no newline left(-1) searches the whole text.
        const qsizetype lineEnd = text.indexOf(u'\n');
        const qsizetype rest = text.left(lineEnd).indexOf(QStringLiteral(" [options]"));
        if (rest >= 0) {
            text.replace(0, rest, QStringLiteral("Usage: purgewell-cli ") + Name());
        }
        Print(stdout, text);
        return 0;
    }
    auto value = [&](const char* name) { return parser.value(QLatin1String(name)); };
    // Asks the parser only about options this command added, so any other option reads as unset
    // without querying an option the parser never defined.
    auto isSet = [&](const char* name) {
        return flags.contains(QStringLiteral("--") + QLatin1String(name)) &&
               parser.isSet(QLatin1String(name));
    };
    if (isSet("home")) {
        options.home = value("home");
    }
    if (isSet("system-root")) {
        options.systemRoot = value("system-root");
    }
    if (isSet("public-key")) {
        // The key path and, below, the download folder are made absolute against the current
        // directory at parse time; the other paths stay as given.
        options.publicKey = QFileInfo(value("public-key")).absoluteFilePath();
    }
    if (isSet("output")) {
        options.output = value("output");
    }
    if (isSet("compare")) {
        options.compare = value("compare");
    }
    if (isSet("download")) {
        options.download = QFileInfo(value("download")).absoluteFilePath();
    }
    options.offline = isSet("offline");
    options.json = isSet("json");
    options.remove = isSet("remove");
    options.yes = isSet("yes");
    options.list = isSet("list");
    options.forget = isSet("forget");
    options.positional = parser.positionalArguments();
    options.resources = resources;
    // Only a given home is checked; a path that names a file fails just like a missing one.
    if (!options.home.isEmpty() && !QFileInfo(options.home).isDir()) {
        return Fail(QStringLiteral("the home folder \"%1\" does not exist").arg(options.home));
    }
    if (!options.systemRoot.isEmpty() && !QFileInfo(options.systemRoot).isDir()) {
        return Fail(
            QStringLiteral("the system root \"%1\" does not exist").arg(options.systemRoot));
    }
    // Execute gets its own copy of the options, which it may change (the report command turns on
    // offline and readOnly).
    return Execute(std::move(options));
}

// Example for verify: a "command" row, then one "argument" row per positional argument, then one
// "option" row per known flag, such as "option\tverify\t--public-key\tPEM\t...".
QString CliCommand::TableRows() const {
    QString rows = QStringLiteral("command\t%1\t%2\n").arg(Name(), Summary());
    for (const auto& [argument, description] : Positional()) {
        rows += QStringLiteral("argument\t%1\t%2\t%3\n").arg(Name(), argument, description);
    }
    for (const QString& flag : Options()) {
        // Flags without a table row are left out, just as Run leaves them out of the parser.
        if (const OptionSpec* spec = Spec(flag)) {
            rows += QStringLiteral("option\t%1\t%2\t%3\t%4\n")
                        .arg(Name(), flag, QString::fromUtf8(spec->valueName),
                             QString::fromUtf8(spec->help));
        }
    }
    return rows;
}

// The top-level flags are recognised only as the first argument; "scan --version" reaches scan's
// parser, which rejects it as unknown.
int RunCommandLine(const QStringList& arguments, const QString& resources) {
    if (arguments.isEmpty()) {
        Print(stderr, Usage());
        return 2;
    }
    const QString& command = arguments.first();
    if (command == u"--version") {
        Print(stdout, QStringLiteral("purgewell-cli %1\n").arg(AppVersion::Long()));
        return 0;
    }
    if (command == u"--help" || command == u"-h") {
        Print(stdout, Usage());
        return 0;
    }
    // The list is built on each call, after the early exits, and its order is the order of the
    // --print-commands table.
    std::vector<std::unique_ptr<CliCommand>> commands;
    // The one list of commands: what runs, what --print-commands tells the manual page and the
    // shell completion.
    commands.push_back(std::make_unique<ScanCommand>());
    commands.push_back(std::make_unique<UpdateCommand>());
    commands.push_back(std::make_unique<VerifyCommand>());
    commands.push_back(std::make_unique<ReportCommand>());
    commands.push_back(std::make_unique<BrowsersCommand>());
    commands.push_back(std::make_unique<CheckUpdateCommand>());
    commands.push_back(std::make_unique<RestoreCommand>());
    commands.push_back(std::make_unique<WatchCommand>());
    if (command == u"--print-commands") {
        for (const auto& each : commands) {
            Print(stdout, each->TableRows());
        }
        return 0;
    }
    // The name must match exactly, case included; the command gets the arguments without its own
    // name.
    for (const auto& candidate : commands) {
        if (candidate->Name() == command) {
            return candidate->Run(arguments.mid(1), resources);
        }
    }
    // Same status 2 as Fail, but the usage follows the message.
    Print(stderr, QStringLiteral("purgewell-cli: unknown command \"%1\"\n").arg(command));
    Print(stderr, Usage());
    return 2;
}
