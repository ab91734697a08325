// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/RemovalJournal.h"

#include "removal/RemovalsFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>
#include <array>
#include <sys/stat.h>
#include <utility>

namespace {
using StepKind = RemovalStep::Kind;
using Outcome = StepOutcome::Kind;
using Format = SettingSource::Format;

// A journal's name is this prefix, then the start time in kNameFormat, then this suffix. The
// time's fields run from year down to second at fixed widths, so sorting the names by text sorts
// them by start time.
const QString kPrefix = QStringLiteral("Purgewell Removal ");
const QString kSuffix = QStringLiteral(".json");
const QString kNameFormat = QStringLiteral("yyyy-MM-dd HH-mm-ss");

// Each table maps an enum value to the name the JSON stores. A value missing from a table gets an
// empty name, and FormatOf reads formats back through kFormatNames, so renaming an entry makes
// journals already written fail to parse.
const std::array<std::pair<StepKind, const char*>, 10> kStepNames{{
    {StepKind::GuardInsertedLibrary, "guardInsertedLibrary"},
    {StepKind::UnloadLaunchAgent, "unloadLaunchAgent"},
    {StepKind::StopUserUnit, "stopUserUnit"},
    {StepKind::QuitApplication, "quitApplication"},
    {StepKind::RemoveLoginItem, "removeLoginItem"},
    {StepKind::Restart, "restart"},
    {StepKind::MoveItem, "moveItem"},
    {StepKind::RemoveExtension, "removeExtension"},
    {StepKind::ResetSetting, "resetSetting"},
    {StepKind::EditPolicy, "editPolicy"},
}};
const std::array<std::pair<Outcome, const char*>, 8> kOutcomeNames{{
    {Outcome::Done, "done"},
    {Outcome::Moved, "moved"},
    {Outcome::Gone, "gone"},
    {Outcome::Refused, "refused"},
    {Outcome::Failed, "failed"},
    {Outcome::NeedsAdministrator, "needsAdministrator"},
    {Outcome::NotRun, "notRun"},
    {Outcome::Skipped, "skipped"},
}};
const std::array<std::pair<Format, const char*>, 6> kFormatNames{{
    {Format::ChromePreferences, "chromePreferences"},
    {Format::FirefoxPrefs, "firefoxPrefs"},
    {Format::SafariPlist, "safariPlist"},
    {Format::ChromePolicyJson, "chromePolicyJson"},
    {Format::ChromePolicyPlist, "chromePolicyPlist"},
    {Format::FirefoxPolicyJson, "firefoxPolicyJson"},
}};

// What the item at `path` is now, the item itself (a link is the link).
void TakeFacts(const QString& path, RemovalJournal::Entry& entry) {
    // lstat, not stat, so a symlink is recorded as the link itself. On an empty path or a failed
    // lstat the entry keeps its defaults: empty type, mode 0 and owner -1, meaning nothing was
    // there.
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return;
    }
    entry.type = S_ISLNK(info.st_mode)   ? QStringLiteral("symlink")
                 : S_ISDIR(info.st_mode) ? QStringLiteral("folder")
                                         : QStringLiteral("file");
    // Only the permission, setuid, setgid and sticky bits are kept; the file-type bits are already
    // in `type`.
    entry.mode = info.st_mode & 07777;
    entry.owner = info.st_uid;
    entry.modifiedSeconds = info.st_mtim.tv_sec;
    entry.modifiedNanoseconds = info.st_mtim.tv_nsec;
    // Device and inode name the item itself, so an item found under another path after a stopped
    // move can still be matched to its entry.
    entry.device = static_cast<qint64>(info.st_dev);
    entry.inode = static_cast<qint64>(info.st_ino);
}

RemovalJournal::Entry EntryOf(const RemovalStep& step) {
    RemovalJournal::Entry entry;
    entry.step = RemovalJournal::StepName(step.kind);
    entry.browser = step.browser;
    // A reset step's item is its setting's file, and its old value is the value the step expects
    // to find. Every other step uses its own path.
    if (step.Resets()) {
        entry.path = step.source.file;
        entry.setting = step.source;
        entry.oldValue = step.expected;
    } else {
        entry.path = step.path;
    }
    // A launch agent's name is its file name without the last extension: "a.b.plist" gives "a.b".
    if (step.kind == StepKind::UnloadLaunchAgent) {
        entry.name = QFileInfo(step.path).completeBaseName();
    } else if (step.kind == StepKind::RemoveLoginItem || step.kind == StepKind::StopUserUnit) {
        entry.name = step.name;
    }
    // The facts are taken while the plan is turned into a journal, before any step runs, so they
    // describe the item as it was.
    TakeFacts(entry.path, entry);
    return entry;
}

QJsonObject ToObject(const RemovalJournal::Entry& entry) {
    // Every member is written even when empty, because ReadEntry requires each one. Device and
    // inode go out as text, since a JSON number is a double and loses precision above 2^53;
    // NumberText reads them back.
    QJsonObject object{
        {QStringLiteral("family"), entry.family},
        {QStringLiteral("finding"), entry.finding},
        {QStringLiteral("step"), entry.step},
        {QStringLiteral("path"), entry.path},
        {QStringLiteral("type"), entry.type},
        {QStringLiteral("mode"), entry.mode},
        {QStringLiteral("owner"), entry.owner},
        {QStringLiteral("modifiedSeconds"), entry.modifiedSeconds},
        {QStringLiteral("modifiedNanoseconds"), entry.modifiedNanoseconds},
        {QStringLiteral("device"), QString::number(entry.device)},
        {QStringLiteral("inode"), QString::number(entry.inode)},
        {QStringLiteral("state"), entry.state},
        {QStringLiteral("now"), entry.now},
        {QStringLiteral("reason"), entry.reason},
        {QStringLiteral("name"), entry.name},
        {QStringLiteral("browser"), entry.browser},
    };
    // The setting object is written only for an entry with a setting file. ReadEntry reads its
    // absence as "no setting".
    if (!entry.setting.file.isEmpty()) {
        object.insert(QStringLiteral("setting"),
                      QJsonObject{{QStringLiteral("file"), entry.setting.file},
                                  {QStringLiteral("keyPath"),
                                   QJsonArray::fromStringList(entry.setting.keyPath)},
                                  {QStringLiteral("index"), entry.setting.index},
                                  {QStringLiteral("format"),
                                   RemovalJournal::FormatName(entry.setting.format)},
                                  {QStringLiteral("oldValue"), entry.oldValue}});
    }
    return object;
}

// Reads the members of one object, noting the first one missing or of the wrong type.
class Reader {
public:
    // pError refers to the caller's error text, shared by every Reader of one parse. Only the
    // first fault is kept, and later reads still return defaults.
    Reader(const QJsonObject& object, QString where, QString& error)
        : pObject(object), pWhere(std::move(where)), pError(error) {}
    // A missing member reads as undefined, not as a string, so it is reported like one of the
    // wrong type and gives empty text.
    QString Text(const char* key) {
        const QJsonValue value = pObject.value(QLatin1String(key));
        if (!value.isString()) {
            Wrong(key, "text");
            return {};
        }
        return value.toString();
    }
    // A fractional number is accepted and truncated by the cast, so 3.9 reads as 3.
    qint64 Number(const char* key) {
        const QJsonValue value = pObject.value(QLatin1String(key));
        if (!value.isDouble()) {
            Wrong(key, "a number");
            return 0;
        }
        return static_cast<qint64>(value.toDouble());
    }
    // Text already reports a missing or non-text member, so this message appears only when text is
    // there but is not a whole number. For example, "12a" is reported and 0 is returned.
    qint64 NumberText(const char* key) {
        bool ok = false;
        const qint64 number = Text(key).toLongLong(&ok);
        if (!ok && pError.isEmpty()) {
            Wrong(key, "a number as text");
        }
        return number;
    }
    // A non-array gives an empty list and a fault. A non-string element marks the whole list
    // wrong, but it is still appended as empty text.
    QStringList List(const char* key) {
        const QJsonValue value = pObject.value(QLatin1String(key));
        QStringList list;
        bool ok = value.isArray();
        for (const QJsonValue element : value.toArray()) {
            ok = ok && element.isString();
            list << element.toString();
        }
        if (!ok) {
            Wrong(key, "a list of texts");
        }
        return list;
    }
    void Wrong(const char* key, const char* what) {
        if (pError.isEmpty()) {
            pError = QStringLiteral("%1: \"%2\" is not %3")
                         .arg(pWhere, QLatin1String(key), QLatin1String(what));
        }
    }

private:
    QJsonObject pObject;
    QString pWhere;
    QString& pError;
};

// The format is read last, and only when nothing failed earlier. A missing format is reported by
// Text, and Wrong then adds nothing.
bool ReadSetting(const QJsonObject& object, const QString& where, RemovalJournal::Entry& entry,
                 QString& error) {
    Reader reader(object, where + QStringLiteral(" setting"), error);
    entry.setting.file = reader.Text("file");
    entry.setting.keyPath = reader.List("keyPath");
    entry.setting.index = static_cast<int>(reader.Number("index"));
    entry.oldValue = reader.Text("oldValue");
    if (error.isEmpty() && !RemovalJournal::FormatOf(reader.Text("format"), entry.setting.format)) {
        reader.Wrong("format", "a known format");
    }
    return error.isEmpty();
}

// Every member is read even after a fault, so `entry` may be partly filled; the result is decided
// only by whether `error` is still empty.
bool ReadEntry(const QJsonValue& value, const QString& where, RemovalJournal::Entry& entry,
               QString& error) {
    if (!value.isObject()) {
        error = where + QStringLiteral(" is not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    Reader reader(object, where, error);
    entry.family = reader.Text("family");
    entry.finding = reader.Text("finding");
    entry.step = reader.Text("step");
    entry.path = reader.Text("path");
    entry.type = reader.Text("type");
    entry.mode = reader.Number("mode");
    entry.owner = reader.Number("owner");
    entry.modifiedSeconds = reader.Number("modifiedSeconds");
    entry.modifiedNanoseconds = reader.Number("modifiedNanoseconds");
    entry.device = reader.NumberText("device");
    entry.inode = reader.NumberText("inode");
    entry.state = reader.Text("state");
    entry.now = reader.Text("now");
    entry.reason = reader.Text("reason");
    entry.name = reader.Text("name");
    entry.browser = reader.Text("browser");
    // "setting" is optional. It is read only when present and when no member before it failed.
    if (error.isEmpty() && object.contains(QStringLiteral("setting"))) {
        const QJsonValue setting = object.value(QStringLiteral("setting"));
        if (!setting.isObject()) {
            error = where + QStringLiteral(": \"setting\" is not an object");
            return false;
        }
        return ReadSetting(setting.toObject(), where, entry, error);
    }
    return error.isEmpty();
}
} // namespace

// Converting to UTC makes the name the same whatever the machine's time zone is.
QString RemovalJournal::FileNameFor(const QDateTime& started) {
    return kPrefix + started.toUTC().toString(kNameFormat) + kSuffix;
}

// Only the characters right after the prefix, as many as the format string has, must parse as a
// time. Extra text between the time and ".json" is allowed, so "<prefix><time> (2).json" passes.
bool RemovalJournal::IsJournalName(const QString& name) {
    return name.startsWith(kPrefix) && name.endsWith(kSuffix) &&
           QDateTime::fromString(name.mid(kPrefix.size(), kNameFormat.size()), kNameFormat)
               .isValid();
}

RemovalJournal::RemovalJournal(const QDateTime& started, int signaturesVersion,
                               const RemovalPlan& plan, const QStringList& families)
    : pFileName(FileNameFor(started)), pStarted(started.toUTC()),
      pSignaturesVersion(signaturesVersion) {
    // Steps become entries in plan order, finding by finding. families.value gives empty text for
    // a finding past the list's end.
    for (qsizetype finding = 0; finding < qsizetype(plan.findings.size()); ++finding) {
        for (const RemovalStep& step : plan.findings[size_t(finding)].steps) {
            Entry entry = EntryOf(step);
            entry.family = families.value(finding);
            entry.finding = plan.findings[size_t(finding)].description;
            pEntries.push_back(entry);
        }
    }
}

// An index past the end is ignored. An empty `now` keeps whatever location was recorded before.
void RemovalJournal::Begin(size_t index, const QString& state, const QString& now) {
    if (index < pEntries.size()) {
        pEntries[index].state = state;
        if (!now.isEmpty()) {
            pEntries[index].now = now;
        }
    }
}

// A NotRun outcome leaves the state that Begin set (for example "moving"). Any other outcome
// overwrites `now` and `reason`, even with empty text.
void RemovalJournal::Record(size_t index, const StepOutcome& outcome) {
    if (index >= pEntries.size() || outcome.kind == Outcome::NotRun) {
        return;
    }
    Entry& entry = pEntries[index];
    entry.state = OutcomeName(outcome.kind);
    entry.now = outcome.to;
    entry.reason = outcome.reason;
}

QByteArray RemovalJournal::ToJson() const {
    QJsonArray items;
    for (const Entry& entry : pEntries) {
        items.append(ToObject(entry));
    }
    // "journal": 1 is the file format's number. The start time was converted to UTC in the
    // constructor.
    const QJsonObject root{
        {QStringLiteral("journal"), 1},
        {QStringLiteral("started"), pStarted.toString(Qt::ISODate)},
        {QStringLiteral("signaturesVersion"), pSignaturesVersion},
        {QStringLiteral("items"), items},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool RemovalJournal::WriteInto(const RemovalsFolder& folder, QString& error) const {
    // The name goes to the folder as bytes in the file system's encoding, as QFile::encodeName
    // gives them.
    return folder.WriteFile(QFile::encodeName(pFileName), ToJson(), error);
}

bool RemovalJournal::Parse(const QByteArray& json, const QString& fileName,
                           RemovalJournal& journal, QString& error) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A parse error's message is preferred. Valid JSON that is an array or a scalar gets "not a
    // JSON object".
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("%1 is not a journal: %2")
                    .arg(fileName, parseError.error != QJsonParseError::NoError
                                       ? parseError.errorString()
                                       : QStringLiteral("not a JSON object"));
        return false;
    }
    const QJsonObject root = document.object();
    Reader reader(root, fileName, error);
    // Reset first, so nothing of the journal's earlier contents survives a parse, even a failed
    // one.
    journal = RemovalJournal();
    journal.pFileName = fileName;
    // A "started" that is text but not an ISO date is not a fault; it gives an invalid QDateTime.
    journal.pStarted = QDateTime::fromString(reader.Text("started"), Qt::ISODate);
    journal.pSignaturesVersion = static_cast<int>(reader.Number("signaturesVersion"));
    const QJsonValue items = root.value(QStringLiteral("items"));
    // A missing or non-array "items" is reported. toArray then gives an empty array, so the loop
    // below reads nothing.
    if (error.isEmpty() && !items.isArray()) {
        reader.Wrong("items", "a list");
    }
    int number = 0;
    // Items are numbered from 1 for messages. After the first fault the rest are skipped, and an
    // item that fails partway is not added.
    for (const QJsonValue item : items.toArray()) {
        ++number;
        Entry entry;
        if (error.isEmpty() &&
            ReadEntry(item, QStringLiteral("%1 item %2").arg(fileName).arg(number), entry,
                      error)) {
            journal.pEntries.push_back(entry);
        }
    }
    return error.isEmpty();
}

// This is a linear search of a ten-entry table. A kind not in the table gives empty text, as do
// OutcomeName and FormatName below.
QString RemovalJournal::StepName(RemovalStep::Kind kind) {
    for (const auto& [each, name] : kStepNames) {
        if (each == kind) {
            return QLatin1String(name);
        }
    }
    return {};
}

QString RemovalJournal::OutcomeName(StepOutcome::Kind kind) {
    for (const auto& [each, name] : kOutcomeNames) {
        if (each == kind) {
            return QLatin1String(name);
        }
    }
    return {};
}

QString RemovalJournal::FormatName(SettingSource::Format format) {
    for (const auto& [each, name] : kFormatNames) {
        if (each == format) {
            return QLatin1String(name);
        }
    }
    return {};
}

// The reverse of FormatName, matched exactly and case-sensitively. On false, `format` is left
// unchanged.
bool RemovalJournal::FormatOf(const QString& name, SettingSource::Format& format) {
    for (const auto& [each, text] : kFormatNames) {
        if (name == QLatin1String(text)) {
            format = each;
            return true;
        }
    }
    return false;
}
