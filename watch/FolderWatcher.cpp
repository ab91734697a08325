// SPDX-License-Identifier: GPL-3.0-or-later
#include "watch/FolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

FolderWatcher::FolderWatcher(PlacesSource places, int budget, ChangeHandler changed,
                             UnwatchedHandler unwatched)
    : pPlaces(std::move(places)), pBudget(budget), pChanged(std::move(changed)),
      pUnwatched(std::move(unwatched)) {
    // The settle timer is single-shot and restarted by each `Heard`. The slow check repeats,
    // started by the first `NameUnwatched`.
    pSettle.setSingleShot(true);
    connect(&pSettle, &QTimer::timeout, this, &FolderWatcher::Settled);
    connect(&pWatcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::Heard);
    connect(&pWatcher, &QFileSystemWatcher::fileChanged, this, &FolderWatcher::Heard);
    pSlowCheck.setInterval(kUnwatchedCheckMs);
    connect(&pSlowCheck, &QTimer::timeout, this, [this] {
        // Every unwatched area is handed on at each tick, whether or not anything changed there.
        if (!pUnwatchedAreas.isEmpty()) {
            pChanged(pUnwatchedAreas);
        }
    });
}

// Examples: a limit of 8192 gives 4096; 65536 also gives 4096, the ceiling; 5000 gives 2500. An
// unreadable, non-numeric or zero limit falls back to 8192, giving 4096.
int FolderWatcher::Budget() {
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    bool ok = false;
    int system = 8192;
    if (limit.open(QIODevice::ReadOnly)) {
        const int read = limit.read(32).trimmed().toInt(&ok);
        if (ok && read > 0) {
            system = read;
        }
    }
    return std::min(system / 2, 4096);
}

int FolderWatcher::WatchCount() const {
    return static_cast<int>(pWatcher.directories().size() + pWatcher.files().size());
}

void FolderWatcher::WatchFiles(const QStringList& files, const QString& area) {
    for (const QString& file : files) {
        // A file named again for the same area collapses in the set.
        pExtraFiles[file].insert(area);
    }
    Arm();
}

void FolderWatcher::NameUnwatched(const QString& place, const QString& reason,
                                  const QString& area) {
    // Once named, an area stays on the slow check for the object's life, even if a later `Arm`
    // manages to watch it.
    pUnwatchedAreas.insert(area);
    if (!pSlowCheck.isActive()) {
        pSlowCheck.start();
    }
    // A place is told once, even if a later failure gives another reason.
    if (!pNamed.contains(place)) {
        pNamed.insert(place);
        pUnwatched(place, reason);
    }
}

// A place that does not exist is watched through the nearest parent that does: its appearance
// changes that parent.
void FolderWatcher::Watch(const QString& path, const QString& area,
                          QHash<QString, QSet<QString>>& wanted, const QString& place) {
    QString existing = path;
    // Example: with "~/.config/x/y" missing and "~/.config" present, the climb stops at
    // "~/.config". A path whose parent is itself, such as a missing "/", is dropped silently.
    while (!QFileInfo(existing).isDir() && !QFileInfo(existing).isFile()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) {
            return;
        }
        existing = parent;
    }
    // The budget counts distinct paths: a path already wanted gains another area without spending
    // any.
    if (!wanted.contains(existing) && wanted.size() >= pBudget) {
        NameUnwatched(place, QStringLiteral("too many watches"), area);
        return;
    }
    wanted[existing].insert(area);
}

void FolderWatcher::WatchBelow(const WatchPlace& place, const QString& path, int depth,
                               QHash<QString, QSet<QString>>& wanted) {
    Watch(path, place.area, wanted, place.path);
    const QFileInfo info(path);
    // The path itself is already watched, but a symlinked folder is not descended into.
    if (!info.isDir() || info.isSymLink()) {
        return;
    }
    if (place.files) {
        const QFileInfoList files =
            QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& file : files) {
            Watch(file.absoluteFilePath(), place.area, wanted, place.path);
        }
    }
    // A depth of 0 watches only the place and, when asked, its files; each level down uses one.
    if (depth > 0) {
        const QFileInfoList folders = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot |
                                                               QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& folder : folders) {
            WatchBelow(place, folder.absoluteFilePath(), depth - 1, wanted);
        }
    }
}

void FolderWatcher::Arm() {
    // Rebuilt from scratch on every call. The extra files are counted first, so they take budget
    // ahead of the places.
    QHash<QString, QSet<QString>> wanted;
    for (auto it = pExtraFiles.cbegin(); it != pExtraFiles.cend(); ++it) {
        for (const QString& area : it.value()) {
            Watch(it.key(), area, wanted, it.key());
        }
    }
    for (const WatchPlace& place : pPlaces()) {
        WatchBelow(place, place.path, place.depth, wanted);
    }
    // Only the difference is applied: watches that stay are neither removed nor added again.
    const QStringList watchedList = pWatcher.files() + pWatcher.directories();
    const QSet<QString> watched(watchedList.cbegin(), watchedList.cend());
    QStringList gone;
    for (const QString& path : watched) {
        if (!wanted.contains(path)) {
            gone << path;
        }
    }
    if (!gone.isEmpty()) {
        pWatcher.removePaths(gone);
    }
    QStringList added;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!watched.contains(it.key())) {
            added << it.key();
        }
    }
    // `addPaths` returns the paths it could not watch; they are named and dropped, so `pAreas`
    // holds only paths actually watched.
    const QStringList refused = added.isEmpty() ? QStringList() : pWatcher.addPaths(added);
    for (const QString& path : refused) {
        for (const QString& area : wanted.value(path)) {
            NameUnwatched(path, QStringLiteral("the system refused to watch it"), area);
        }
        wanted.remove(path);
    }
    pAreas = std::move(wanted);
}

void FolderWatcher::Heard(const QString& path) {
    const QSet<QString> areas = pAreas.value(path);
    // A path not in `pAreas` (for example, the late signal of a watch just removed) is ignored.
    if (areas.isEmpty()) {
        return;
    }
    if (pPending.isEmpty()) {
        pFirstPending.start();
    }
    pPending.unite(areas);
    // Half a second after the last write, but never more than two seconds after the first.
    const qint64 left = kLongestWaitMs - pFirstPending.elapsed();
    pSettle.start(static_cast<int>(std::clamp<qint64>(left, 0, kSettleMs)));
}

void FolderWatcher::Settled() {
    // Emptying `pPending` first means a change heard during `pChanged` opens a new window with a
    // fresh `pFirstPending`.
    const QSet<QString> areas = std::exchange(pPending, {});
    // The watches first: whatever is written after them is heard, whatever came before is seen
    // by the check.
    Arm();
    pChanged(areas);
}
