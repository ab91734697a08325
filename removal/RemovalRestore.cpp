// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/RemovalRestore.h"

#include "platform/AtomicFile.h"
#include "platform/Descriptor.h"
#include "platform/RealLocation.h"
#include "platform/RegularFile.h"
#include "platform/ServiceManager.h"
#include "platform/Shell.h"
#include "removal/RemovalRun.h"
#include "removal/RemovalsFolder.h"
#include "removal/SettingEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
using Kind = RemovalRestore::Outcome::Kind;
using Entry = RemovalJournal::Entry;

bool IsMove(const Entry& entry) {
    return entry.step == QLatin1String("moveItem") ||
           entry.step == QLatin1String("removeExtension") ||
           entry.step == QLatin1String("removeLoginItem");
}

bool IsReset(const Entry& entry) {
    return entry.step == QLatin1String("resetSetting") ||
           entry.step == QLatin1String("editPolicy");
}

bool Restorable(const Entry& entry) {
    if (IsMove(entry)) {
        return !entry.path.isEmpty() &&
               (entry.state == QLatin1String("moved") || entry.state == QLatin1String("moving"));
    }
    // A reset stopped after its copy was made is undone from the copy: the file is then as it
    // was (nothing to do) or as the reset left it.
    return IsReset(entry) && !entry.now.isEmpty() &&
           (entry.state == QLatin1String("done") || entry.state == QLatin1String("resetting"));
}

QString TypeOf(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        return QStringLiteral("symlink");
    }
    return S_ISDIR(info.st_mode) ? QStringLiteral("folder") : QStringLiteral("file");
}

bool Lstat(const QString& path, struct stat& info) {
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool SameItem(const struct stat& info, const Entry& entry) {
    return static_cast<qint64>(info.st_dev) == entry.device &&
           static_cast<qint64>(info.st_ino) == entry.inode;
}

// Whether what lies in the removals folder is still the item the run moved there. A rename keeps
// the item's identity and its time; an item copied over from another disk has a new identity, so
// there only its type can tell (checked by the caller). The time counts too, since a file made
// after the item was deleted may get its inode number again; a folder's time changes with what
// went back out of it, so for a folder the identity alone tells.
bool StillTheMovedItem(const struct stat& info, const Entry& entry) {
    const bool known = entry.device != 0 || entry.inode != 0;
    if (!known || static_cast<qint64>(info.st_dev) != entry.device) {
        return true;
    }
    if (!SameItem(info, entry)) {
        return false;
    }
    const bool sameTime =
        static_cast<qint64>(info.st_mtim.tv_sec) == entry.modifiedSeconds &&
        static_cast<qint64>(info.st_mtim.tv_nsec) == entry.modifiedNanoseconds;
    return S_ISDIR(info.st_mode) || sameTime;
}

// The item moved, of the type it had when it moved (a copy from another disk has a new identity,
// so its type is what tells there).
bool IsTheMovedItem(const struct stat& info, const Entry& entry) {
    return (entry.type.isEmpty() || TypeOf(info) == entry.type) && StillTheMovedItem(info, entry);
}

QString SystemReason(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// What the user does by hand after the step that `entry` undid only in part.
QString NoteFor(const Entry& entry, const RemovalJournal& journal) {
    for (const Entry& other : journal.Entries()) {
        if (other.state != QLatin1String("done") || other.path != entry.path) {
            continue;
        }
        if (other.step == QLatin1String("unloadLaunchAgent")) {
            return QStringLiteral("the launch agent %1 was unloaded; it is loaded again once "
                                  "put back")
                .arg(other.name);
        }
        if (other.step == QLatin1String("stopUserUnit")) {
            return QStringLiteral("the user unit %1 was stopped and disabled; it is enabled "
                                  "again once put back")
                .arg(other.name);
        }
    }
    return {};
}

// The file `before` as the reset of `entry` left it; empty when the entry cannot be taken out.
QByteArray WithoutEntry(const QByteArray& before, const Entry& entry) {
    const SettingSource& source = entry.setting;
    std::optional<QByteArray> after;
    switch (source.format) {
    case SettingSource::Format::FirefoxPrefs:
        after = SettingEditor::WithoutUserPref(before, source.keyPath.value(0), nullptr);
        break;
    case SettingSource::Format::SafariPlist:
    case SettingSource::Format::ChromePolicyPlist:
        after = SettingEditor::WithoutPlistEntry(before, source.keyPath, source.index, nullptr);
        break;
    default:
        after = SettingEditor::WithoutJsonEntry(before, source.keyPath, source.index, nullptr);
        break;
    }
    return after.value_or(QByteArray());
}

// The folder that holds the place of `path`, opened from `bound` one real folder at a time,
// never through a link. -1 with the reason in `error`.
int OpenParent(const QString& boundReal, const QString& relative, QString& error) {
    int folder = ::open(QFile::encodeName(boundReal).constData(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        error = SystemReason(errno);
        return -1;
    }
    QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    parts.removeLast();
    QString walked = boundReal;
    for (const QString& part : parts) {
        walked += (walked.endsWith(u'/') ? QString() : QStringLiteral("/")) + part;
        const int next = ::openat(folder, QFile::encodeName(part).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int reason = errno;
        ::close(folder);
        if (next < 0) {
            error = reason == ENOENT ? QStringLiteral("its folder %1 is gone").arg(walked)
                                     : QStringLiteral("%1 is not a real folder").arg(walked);
            return -1;
        }
        folder = next;
    }
    return folder;
}
} // namespace

RemovalRestore::RemovalRestore(SpecialFolders folders) : pFolders(std::move(folders)) {}

QString RemovalRestore::FolderPath() const {
    return pFolders.trash.Child(RemovalRun::FolderName()).NativePath();
}

bool RemovalRestore::Journals(QStringList& names, QString& error) const {
    names.clear();
    struct stat info {};
    if (!Lstat(FolderPath(), info)) {
        return true;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        error = QStringLiteral("%1 is not a real folder of your own").arg(FolderPath());
        return false;
    }
    for (const QString& name : QDir(FolderPath()).entryList(QDir::Files | QDir::System)) {
        struct stat file {};
        if (RemovalJournal::IsJournalName(name) && Lstat(FolderPath() + u'/' + name, file) &&
            S_ISREG(file.st_mode)) {
            names << name;
        }
    }
    // Newest first. A second run within one second is "NAME 2.json": its name without the
    // extension sorts after the first's, which the whole file name would not.
    const auto base = [](const QString& name) {
        return name.endsWith(QStringLiteral(".json")) ? name.chopped(5) : name;
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return base(a) > base(b); });
    return true;
}

bool RemovalRestore::Load(const QString& name, RemovalJournal& journal, QString& error) const {
    QStringList names;
    if (!Journals(names, error)) {
        return false;
    }
    const QString chosen = name == QLatin1String("LATEST") ? names.value(0) : name;
    if (chosen.isEmpty() || !names.contains(chosen)) {
        error = name == QLatin1String("LATEST")
                    ? QStringLiteral("there is no removal to put back in %1").arg(FolderPath())
                    : QStringLiteral("there is no removal \"%1\" in %2").arg(name, FolderPath());
        return false;
    }
    QByteArray bytes;
    if (!RegularFile::ReadWhole(FolderPath() + u'/' + chosen, RegularFile::kSmallFileCap, bytes,
                                error, RegularFile::LastLink::Refused)) {
        error = QStringLiteral("%1 cannot be read: %2").arg(chosen, error);
        return false;
    }
    return RemovalJournal::Parse(bytes, chosen, journal, error);
}

QString RemovalRestore::FindByIdentity(const Entry& entry) const {
    const QString folder = FolderPath();
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot)) {
        struct stat info {};
        if (Lstat(folder + u'/' + name, info) && SameItem(info, entry)) {
            return folder + u'/' + name;
        }
    }
    return {};
}

std::vector<RemovalRestore::Item> RemovalRestore::ItemsOf(const RemovalJournal& journal) const {
    std::vector<Item> items;
    std::set<QString> seen;
    int number = 0;
    for (const Entry& entry : journal.Entries()) {
        ++number;
        // A step that names what an earlier one named shares its outcome: one item.
        if (!Restorable(entry) || !seen.insert(IsMove(entry) ? entry.path : entry.now).second) {
            continue;
        }
        Item item;
        item.number = number;
        item.entry = entry;
        item.where = entry.now;
        // Stopped mid-move, or moved by the administrator's script: found by what it is.
        if (IsMove(entry) && entry.now.isEmpty()) {
            item.where = FindByIdentity(entry);
        }
        struct stat info {};
        // Something else under the item's name (another run's item, one planted there) is not it.
        item.present =
            Lstat(item.where, info) && (!IsMove(entry) || IsTheMovedItem(info, entry));
        item.note = NoteFor(entry, journal);
        items.push_back(item);
    }
    return items;
}

QString RemovalRestore::BoundOf(const QString& path) const {
    if (!path.startsWith(u'/') || QDir::cleanPath(path) != path) {
        return {};
    }
    // The home, and the machine's folders where findings live: the whole of a disk given as the
    // system root, else only its Library, Applications and the policy folders below /etc. A place
    // anywhere else on this machine is no place a removal took anything from.
    QStringList bounds{pFolders.home.NativePath(), pFolders.localLibrary.NativePath(),
                       pFolders.applications.NativePath(),
                       pFolders.systemRoot.Child(QStringLiteral("etc")).NativePath()};
    if (pFolders.HasOtherSystemRoot()) {
        bounds << pFolders.systemRoot.NativePath();
    }
    for (const QString& bound : bounds) {
        for (const QString& spelled : {bound, RealLocation::OfFolder(bound)}) {
            if (!spelled.isEmpty() && RealLocation::IsInside(path, QDir::cleanPath(spelled))) {
                return QDir::cleanPath(spelled);
            }
        }
    }
    return {};
}

bool RemovalRestore::CheckBounds(const std::vector<Item>& items, QString& error) const {
    const QString removals = RealLocation::OfFolder(FolderPath());
    const QString trash = RealLocation::OfFolder(pFolders.trash.NativePath());
    for (const Item& item : items) {
        const Entry& entry = item.entry;
        const QString realPlace = RealLocation::Of(entry.path);
        QString problem;
        if (BoundOf(entry.path).isEmpty()) {
            problem = QStringLiteral("its place %1 is outside the home and the machine's folders")
                          .arg(entry.path);
        } else if (!realPlace.isEmpty() && RealLocation::IsInside(realPlace, trash)) {
            problem = QStringLiteral("its place %1 is inside the Trash").arg(entry.path);
        } else if (IsReset(entry) && entry.setting.file != entry.path) {
            problem = QStringLiteral("its setting's file is not its place");
        } else if (!item.where.isEmpty() &&
                   !RealLocation::IsInside(RealLocation::Of(item.where), removals)) {
            problem = QStringLiteral("%1 is outside the removals folder").arg(item.where);
        }
        if (!problem.isEmpty()) {
            error = QStringLiteral("item %1 of the journal cannot be put back: %2")
                        .arg(item.number)
                        .arg(problem);
            return false;
        }
    }
    return true;
}

// What the run stopped starts again once its file is back, on this machine only: a launch agent
// it unloaded is loaded, a user unit it disabled is enabled (only the running user's own, which
// `systemctl --user` reaches).
void RemovalRestore::StartAgain(const Item& item, Outcome& outcome) const {
    if (outcome.kind != Kind::Restored || pFolders.HasOtherSystemRoot()) {
        return;
    }
    if (item.note.startsWith(QStringLiteral("the launch agent "))) {
        LoadAgentAgain(item, outcome);
    } else if (item.note.startsWith(QStringLiteral("the user unit "))) {
        const QString unit = ServiceManager::UserUnitOf(pFolders.home, FileItem(item.entry.path));
        outcome.note = !unit.isEmpty() && ServiceManager::EnableUserUnit(unit)
                           ? QStringLiteral("the user unit %1 is enabled again").arg(unit)
                           : QStringLiteral("the user unit %1 could not be enabled again; "
                                            "enabling it is left to you")
                                 .arg(QFileInfo(item.entry.path).fileName());
    }
}

void RemovalRestore::LoadAgentAgain(const Item& item, Outcome& outcome) {
    const QString label = QFileInfo(item.entry.path).completeBaseName();
    try {
        const ShellResult loaded =
            Shell::Run(QStringLiteral("launchctl load -w ") + FileItem(item.entry.path).ShellPath());
        if (loaded.exitCode == 0) {
            outcome.note = QStringLiteral("the launch agent %1 is loaded again").arg(label);
            return;
        }
    } catch (const std::exception&) {
        // Told below as left to the user.
    }
    outcome.note = QStringLiteral("the launch agent %1 could not be loaded again; loading it is "
                                  "left to you")
                       .arg(label);
}

QStringList RemovalRestore::BrowsersToQuit(const std::vector<Item>& items) {
    QStringList browsers;
    for (const Item& item : items) {
        if (IsReset(item.entry) && !item.entry.browser.isEmpty() &&
            !browsers.contains(item.entry.browser)) {
            browsers << item.entry.browser;
        }
    }
    return browsers;
}

std::vector<RemovalRestore::Outcome>
RemovalRestore::Restore(const std::vector<Item>& items) const {
    const QString removals = RealLocation::OfFolder(FolderPath());
    const auto nested = [&](const Item& item) {
        return !item.where.isEmpty() &&
               QFileInfo(RealLocation::Of(item.where)).path() != removals;
    };
    std::vector<Outcome> outcomes(items.size());
    // The items of the removals folder itself first, then those that went along inside one of
    // them, which are back by then.
    for (const bool inside : {false, true}) {
        for (size_t index = items.size(); index-- > 0;) {
            const Item& item = items[index];
            if (nested(item) != inside) {
                continue;
            }
            outcomes[index] =
                IsReset(item.entry) ? RestoreSetting(item) : RestoreMove(item, items);
            outcomes[index].note = item.note;
            StartAgain(item, outcomes[index]);
        }
    }
    return outcomes;
}

// An item inside a folder that moved goes back with that folder, when that one is put back too.
RemovalRestore::Outcome RemovalRestore::RestoreNested(const Item& item,
                                                      const std::vector<Item>& items) {
    Outcome outcome{item.number, item.entry.path, Kind::Failed, {}, {}};
    for (const Item& other : items) {
        if (!other.where.isEmpty() && item.where.startsWith(other.where + u'/')) {
            struct stat info {};
            outcome.kind = Lstat(item.entry.path, info) ? Kind::Restored : Kind::Gone;
            return outcome;
        }
    }
    outcome.reason = QStringLiteral("it lies inside a folder that moved; put that one back");
    return outcome;
}

RemovalRestore::Outcome RemovalRestore::RestoreMove(const Item& item,
                                                    const std::vector<Item>& items) const {
    const Entry& entry = item.entry;
    Outcome outcome{item.number, entry.path, Kind::Failed, {}, {}};
    struct stat info {};
    if (item.where.isEmpty()) {
        const bool inPlace = Lstat(entry.path, info) && SameItem(info, entry);
        outcome.kind = inPlace ? Kind::InPlace : Kind::Gone;
        return outcome;
    }
    const QString removals = RealLocation::OfFolder(FolderPath());
    const QString realWhere = RealLocation::Of(item.where);
    if (QFileInfo(realWhere).path() != removals) {
        return RestoreNested(item, items);
    }
    const Descriptor from(::open(QFile::encodeName(removals).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const QByteArray name = QFile::encodeName(QFileInfo(realWhere).fileName());
    if (from.Get() < 0 || ::fstatat(from.Get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome.kind = Kind::Gone;
        return outcome;
    }
    if (!IsTheMovedItem(info, entry)) {
        outcome.reason = QStringLiteral("%1 is no longer the item that was moved").arg(item.where);
        return outcome;
    }
    const QString bound = BoundOf(entry.path);
    const Descriptor parent(OpenParent(bound, entry.path.mid(bound.size()), outcome.reason));
    if (parent.Get() < 0) {
        return outcome;
    }
    const QByteArray base = QFile::encodeName(QFileInfo(entry.path).fileName());
    if (::renameat2(from.Get(), name.constData(), parent.Get(), base.constData(),
                    RENAME_NOREPLACE) != 0) {
        outcome.kind = errno == EEXIST ? Kind::Taken : Kind::Failed;
        outcome.reason = errno == EEXIST ? QStringLiteral("its place is taken")
                                         : SystemReason(errno);
        return outcome;
    }
    if (!S_ISLNK(info.st_mode) && entry.mode != 0) {
        ::fchmodat(parent.Get(), base.constData(), static_cast<mode_t>(entry.mode), 0);
    }
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {entry.modifiedSeconds, entry.modifiedNanoseconds}};
    ::utimensat(parent.Get(), base.constData(), times, AT_SYMLINK_NOFOLLOW);
    outcome.kind = Kind::Restored;
    return outcome;
}

RemovalRestore::Outcome RemovalRestore::RestoreSetting(const Item& item) const {
    const Entry& entry = item.entry;
    Outcome outcome{item.number, entry.path, Kind::Failed, {}, {}};
    QByteArray before;
    QString error;
    if (!RegularFile::ReadWhole(item.where, RegularFile::kSmallFileCap, before, error,
                                RegularFile::LastLink::Refused)) {
        outcome.kind = Kind::Gone;
        return outcome;
    }
    const QString bound = BoundOf(entry.path);
    if (const Descriptor parent(OpenParent(bound, entry.path.mid(bound.size()), outcome.reason));
        parent.Get() < 0) {
        return outcome;
    }
    AtomicFile file(entry.path);
    QByteArray now;
    if (!file.Read(RegularFile::kSmallFileCap, now)) {
        outcome.reason = file.Error();
        return outcome;
    }
    if (now == before) {
        outcome.kind = Kind::InPlace;
        return outcome;
    }
    // Only a file still exactly as the reset left it gets its copy back: a change the browser or
    // the user made since is never lost.
    if (WithoutEntry(before, entry) != now) {
        outcome.reason = QStringLiteral("the file changed since the setting was reset");
        return outcome;
    }
    if (!file.Replace(before)) {
        outcome.reason = file.Error();
        return outcome;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {entry.modifiedSeconds, entry.modifiedNanoseconds}};
    ::utimensat(AT_FDCWD, QFile::encodeName(entry.path).constData(), times, AT_SYMLINK_NOFOLLOW);
    outcome.kind = Kind::Restored;
    return outcome;
}

// Deletes an item lying in the removals folder itself, while it is still what the run put there.
RemovalRestore::Outcome RemovalRestore::ForgetItem(int removals, const Item& item) {
    Outcome outcome{item.number, item.where, Kind::Failed, {}, {}};
    const QByteArray name = QFile::encodeName(QFileInfo(item.where).fileName());
    struct stat info {};
    if (::fstatat(removals, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome.kind = Kind::Gone;
        return outcome;
    }
    const Entry& entry = item.entry;
    const bool theItem = IsMove(entry) ? IsTheMovedItem(info, entry) : S_ISREG(info.st_mode);
    if (!theItem) {
        outcome.reason = QStringLiteral("it is no longer what the removal put there");
        return outcome;
    }
    int error = 0;
    if (!RemovalsFolder::DeleteItem(removals, name, error)) {
        outcome.reason = SystemReason(error);
        return outcome;
    }
    outcome.kind = Kind::Deleted;
    return outcome;
}

std::vector<RemovalRestore::Outcome> RemovalRestore::Forget(const RemovalJournal& journal,
                                                            const std::vector<Item>& items,
                                                            bool& journalDeleted) const {
    journalDeleted = false;
    const QString removals = RealLocation::OfFolder(FolderPath());
    const Descriptor folder(::open(QFile::encodeName(removals).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const QString opening = folder.Get() < 0 ? SystemReason(errno) : QString();
    const auto nested = [&](const Item& item) {
        return QFileInfo(RealLocation::Of(item.where)).path() != removals;
    };
    std::vector<Outcome> outcomes(items.size());
    for (size_t index = 0; index < items.size(); ++index) {
        const Item& item = items[index];
        outcomes[index] = Outcome{item.number, item.where.isEmpty() ? item.entry.path : item.where,
                                  Kind::Gone, {}, {}};
        if (!item.present || nested(item)) {
            continue;
        }
        outcomes[index] = folder.Get() < 0
                              ? Outcome{item.number, item.where, Kind::Failed, opening, {}}
                              : ForgetItem(folder.Get(), item);
    }
    // What went along inside a moved folder went with it, unless that folder stays.
    for (size_t index = 0; index < items.size(); ++index) {
        struct stat info {};
        if (items[index].present && nested(items[index])) {
            const bool kept = Lstat(items[index].where, info);
            outcomes[index].kind = kept ? Kind::Failed : Kind::Deleted;
            outcomes[index].reason =
                kept ? QStringLiteral("it lies inside a folder that is kept") : QString();
        }
    }
    const bool allGone = std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) {
        return o.kind == Kind::Deleted || o.kind == Kind::Gone;
    });
    if (folder.Get() >= 0 && allGone) {
        const QByteArray name = QFile::encodeName(journal.FileName());
        journalDeleted = ::unlinkat(folder.Get(), name.constData(), 0) == 0 || errno == ENOENT;
    }
    return outcomes;
}
