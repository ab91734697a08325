// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "watch/FolderWatcher.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class Session;

// One finding that appeared or went away while the home was watched.
struct WatchEvent {
    enum class Change { Found, Gone };
    Change change = Change::Found;
    QDateTime time;
    QString family;
    QString kind;  // "file", "login", "extension" or "setting", as scan --json names them
    QString place; // the file, folder or setting file it lives in, or the login item's name
    QString description;
};

// Watches one home as its session sees it, and tells each finding that appears and each that
// goes away. A change is checked by the scanner itself over the signature items of the changed
// area alone (the browsers' items against a fresh inventory, a persistence folder's path items,
// the login items); the findings of the other areas stand. It only reports: nothing is removed.
// The signatures are read again when the installed pair changes, and updated once a day when
// the session may reach the server.
class HomeWatch : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const WatchEvent&)> event;
        // A line for the user that is no finding: a place that cannot be watched, a reload.
        std::function<void(const QString&)> note;
    };

    HomeWatch(Session& session, bool updateDaily, Hooks hooks);
    ~HomeWatch() override;

    // Checks every area once (what is there already is told as found), then watches.
    void Start();
    int WatchCount() const { return pWatcher ? pWatcher->WatchCount() : 0; }

    static constexpr int kUpdateEveryMs = 24 * 60 * 60 * 1000;
    // The area of the installed signature pair.
    static inline const QString kSignatures = QStringLiteral("signatures");

private:
    void Changed(const QSet<QString>& areas);
    void Check(const QSet<QString>& areas);
    void CheckArea(const QString& area, const std::vector<WatchPlace>& places);
    void Update(const QString& area, QHash<QString, WatchEvent> now);
    bool ReloadSignatures();
    void UpdateSignatures();
    QSet<QString> AllAreas() const;

    Session& pSession;
    Hooks pHooks;
    std::unique_ptr<FolderWatcher> pWatcher;
    // What each area holds now, by a key naming each finding.
    QHash<QString, QHash<QString, WatchEvent>> pFound;
    QByteArray pPairStamp;
    QSet<QString> pToldGaps; // what a check could not look at, told once
    QTimer pDaily;
};
