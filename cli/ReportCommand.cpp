// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli report: the system report the snapshot window shows, as text or JSON; and, with
// --compare, what changed in the system since a report saved as JSON.
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "report/CSystemReporter.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <sys/stat.h>

namespace {
using Sections = CSystemReporter::Sections;

QString AsJson(const CSystemReporter::Report& report) {
    Json sections = Json::array();
    for (const auto& [title, text] : report.sections) {
        sections.push_back({{"title", JsonValue(title)}, {"text", JsonValue(text)}});
    }
    return JsonLine({{"title", JsonValue(report.title)},
                     {"systemVersion", JsonValue(report.systemVersion)},
                     {"uptime", JsonValue(report.uptime)},
                     {"sections", sections}});
}

// A member of a JSON object, its name matched without regard to case.
QJsonValue Member(const QJsonObject& object, const QString& name) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (Text::Same(it.key(), name)) {
            return it.value();
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

// The sections of a report saved with --json; false with `error` set when the file is not one.
bool ReadSavedReport(const QString& path, Sections& sections, QString& error) {
    // Within a cap, a plain file only: a device such as /dev/zero never ends.
    QByteArray content;
    QString reason;
    if (!RegularFile::ReadWhole(path, RegularFile::kContentCap, content, reason)) {
        error = QStringLiteral("cannot read \"%1\": %2").arg(path, reason);
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &parse);
    const QString notAReport = QStringLiteral("\"%1\" is not a saved report").arg(path);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = notAReport;
        return false;
    }
    const QJsonValue list = Member(document.object(), QStringLiteral("sections"));
    if (!list.isArray()) {
        error = notAReport;
        return false;
    }
    for (const QJsonValue& entry : list.toArray()) {
        const QJsonValue title = Member(entry.toObject(), QStringLiteral("title"));
        const QJsonValue text = Member(entry.toObject(), QStringLiteral("text"));
        if (!title.isString() || !text.isString()) {
            error = notAReport;
            return false;
        }
        sections.emplace_back(title.toString(), text.toString());
    }
    return true;
}

// The sections that are folder listings, whose "total" line only sums up the lines beneath it.
bool IsListing(const QString& title) {
    for (const char* listing : {"Startup items", "System startup items", "User launch agents",
                                "System launch agents", "System launch daemons"}) {
        if (title == QLatin1String(listing)) {
            return true;
        }
    }
    return false;
}

// The lines of a section that count as facts: a section with nothing in it has none.
QStringList FactLines(const QString& title, const QString& text) {
    if (text == u"None") {
        return {};
    }
    static const QRegularExpression total(QStringLiteral("^total \\d+$"));
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (IsListing(title) && total.match(line).hasMatch()) {
            continue;
        }
        lines << line;
    }
    return lines;
}

// What a line says, for matching: ls pads its columns to the widest entry, so one new large file
// shifts every other line of a listing without anything about them having changed.
QString MatchKey(const QString& title, const QString& line) {
    return IsListing(title) ? line.simplified() : line;
}

// The lines of `from` that `other` does not hold, as many times as they are missing, in order.
QStringList Missing(const QString& title, const QStringList& from, const QStringList& other) {
    QHash<QString, int> available;
    for (const QString& line : other) {
        ++available[MatchKey(title, line)];
    }
    QStringList missing;
    for (const QString& line : from) {
        const QString key = MatchKey(title, line);
        if (available.value(key) > 0) {
            --available[key];
        } else {
            missing << line;
        }
    }
    return missing;
}

struct SectionChange {
    QString title;
    QStringList removed;
    QStringList added;
};

std::vector<SectionChange> Compare(const Sections& before, const Sections& now) {
    auto textOf = [](const Sections& sections, const QString& title) -> const QString* {
        for (const auto& section : sections) {
            if (section.first == title) {
                return &section.second;
            }
        }
        return nullptr;
    };
    // Every title of the new report in its order, then those that only the old one had.
    QStringList titles;
    for (const auto& section : now) {
        titles << section.first;
    }
    for (const auto& section : before) {
        if (!titles.contains(section.first)) {
            titles << section.first;
        }
    }
    std::vector<SectionChange> changes;
    for (const QString& title : titles) {
        // The scan log grows with every scan; it says nothing about the system.
        if (title == u"Scan log") {
            continue;
        }
        const QString* old = textOf(before, title);
        const QString* current = textOf(now, title);
        const QStringList oldLines = old ? FactLines(title, *old) : QStringList();
        const QStringList newLines = current ? FactLines(title, *current) : QStringList();
        SectionChange change{title, Missing(title, oldLines, newLines),
                             Missing(title, newLines, oldLines)};
        if (!change.removed.isEmpty() || !change.added.isEmpty()) {
            changes.push_back(change);
        }
    }
    return changes;
}

QString ChangesAsText(const std::vector<SectionChange>& changes) {
    if (changes.empty()) {
        return QStringLiteral("No changes since the saved report.\n");
    }
    QStringList blocks;
    for (const SectionChange& change : changes) {
        QString block = change.title + u'\n';
        for (const QString& line : change.removed) {
            block += QStringLiteral("- ") + line + u'\n';
        }
        for (const QString& line : change.added) {
            block += QStringLiteral("+ ") + line + u'\n';
        }
        blocks << block;
    }
    return blocks.join(u'\n');
}

QString ChangesAsJson(const std::vector<SectionChange>& changes) {
    Json sections = Json::array();
    for (const SectionChange& change : changes) {
        sections.push_back({{"title", JsonValue(change.title)},
                            {"removed", JsonList(change.removed)},
                            {"added", JsonList(change.added)}});
    }
    return JsonLine({{"changed", !changes.empty()}, {"sections", sections}});
}

bool WriteFile(const QString& path, const QString& text, QString& error) {
    // A link is refused rather than followed: the report would replace whatever file it points
    // to (the report is often written by root, into a folder others can write to).
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        error = QStringLiteral("cannot write \"%1\": it is a symbolic link; name a plain file")
                    .arg(Text::EscapeControls(path));
        return false;
    }
    // Put in place only when complete: a failed write never leaves half a report.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
} // namespace

QString ReportCommand::Summary() const {
    return QStringLiteral("Writes the system report, or compares the system with a saved one.");
}

QStringList ReportCommand::Options() const {
    return {QStringLiteral("--home"), QStringLiteral("--system-root"), QStringLiteral("--output"),
            QStringLiteral("--json"), QStringLiteral("--compare")};
}

int ReportCommand::Execute(CliOptions options) {
    if (!options.positional.isEmpty()) {
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    }
    if (!options.compare.isEmpty() && !options.output.isEmpty()) {
        return Fail(QStringLiteral("--output does not go with --compare"));
    }
    // Console lines (such as a file skipped) stay out of the user's standard error.
    Console::SetEchoToStandardError(false);
    Sections before;
    QString error;
    if (!options.compare.isEmpty() && !ReadSavedReport(options.compare, before, error)) {
        return Fail(error);
    }
    // The report needs the scanner's extension lists and scan log, never the signature server,
    // and it only reads the home it reports on.
    options.offline = true;
    options.readOnly = true;

    CliSession session(options);
    CSystemReporter reporter(session.Core().ForReport());
    if (!options.compare.isEmpty()) {
        const std::vector<SectionChange> changes = Compare(before, reporter.SystemInfo());
        Print(stdout, options.json ? ChangesAsJson(changes) : ChangesAsText(changes));
        return changes.empty() ? 0 : 1;
    }
    CSystemReporter::Report report;
    try {
        report = reporter.GetReportParts();
    } catch (const std::exception& failure) {
        return Fail(QStringLiteral("the system report could not be made: ") +
                    RuntimeExceptionExtensions::Message(failure));
    }
    const QString text = CSystemReporter::Format(report);
    const QString output = options.json ? AsJson(report) : text;
    if (!options.output.isEmpty()) {
        if (!WriteFile(options.output, output, error)) {
            return Fail(error);
        }
        return 0;
    }
    // On a terminal the report ends its last line, as every line the tool prints does.
    Print(stdout, options.json ? output : output + u'\n');
    return 0;
}
