// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "watch/WatchPlaces.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

// The system's change notification (inotify on Linux) over the watch's places. A place that does
// not exist yet is watched through its nearest existing parent; the watches are set again after
// every change, so a folder that appears is watched from then on. Changes are gathered until the
// writes settle (half a second without one, two seconds at most), then the areas they concern
// are handed on at once. The watches are bounded: past the budget, or where the system refuses
// one, a place is named once and its area checked every five minutes instead. Nothing polls.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // `places` is asked again after every change (the profiles of a browser come and go).
    using PlacesSource = std::function<std::vector<WatchPlace>()>;
    // The areas that changed, each once.
    using ChangeHandler = std::function<void(const QSet<QString>& areas)>;
    // A place that cannot be watched, told once.
    using UnwatchedHandler = std::function<void(const QString& place, const QString& reason)>;

    FolderWatcher(PlacesSource places, int budget, ChangeHandler changed,
                  UnwatchedHandler unwatched);

    // Sets the watches for the places as they are now.
    void Arm();
    // Also watches these files (the installed signature pair) for the area `area`.
    void WatchFiles(const QStringList& files, const QString& area);
    int WatchCount() const;
    // Every path watched now, folders and files.
    QStringList Watched() const { return pWatcher.directories() + pWatcher.files(); }

    // The watches this process may set: the system's limit for the user (shared with every other
    // program the user runs) read from /proc, half of it left to them, and no more than 4096.
    static int Budget();
    static constexpr int kSettleMs = 500;
    static constexpr int kLongestWaitMs = 2000 - kSettleMs;
    static constexpr int kUnwatchedCheckMs = 5 * 60 * 1000;

private:
    void Heard(const QString& path);
    void Settled();
    void Watch(const QString& path, const QString& area, QHash<QString, QSet<QString>>& wanted,
               const QString& place);
    void WatchBelow(const WatchPlace& place, const QString& path, int depth,
                    QHash<QString, QSet<QString>>& wanted);
    void NameUnwatched(const QString& place, const QString& reason, const QString& area);

    PlacesSource pPlaces;
    int pBudget;
    ChangeHandler pChanged;
    UnwatchedHandler pUnwatched;
    QFileSystemWatcher pWatcher;
    // Each watched path with the areas a change there concerns.
    QHash<QString, QSet<QString>> pAreas;
    QHash<QString, QSet<QString>> pExtraFiles; // file -> areas
    QSet<QString> pPending;
    QElapsedTimer pFirstPending;
    QTimer pSettle;
    QSet<QString> pNamed;          // places already told as unwatched
    QSet<QString> pUnwatchedAreas; // checked on the slow timer
    QTimer pSlowCheck;
};
