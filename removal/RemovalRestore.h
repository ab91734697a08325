// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SpecialFolders.h"
#include "removal/RemovalJournal.h"

#include <QString>
#include <QStringList>
#include <vector>

// Puts back what a removal run took, as its journal tells it: a moved item is renamed back from
// the removals folder to its place, a reset setting's file gets its copy from before the reset.
// The journal lies in the home, where adware may have written it: it is read as a regular file
// within a cap, and every path in it is checked before anything moves. An item comes only from
// inside the removals folder and goes only to a place inside the home or the system root, through
// folders that are real folders all the way down; nothing is ever replaced.
class RemovalRestore {
public:
    // One item of a journal that can be put back.
    struct Item {
        int number = 0; // its place among the journal's items, from 1
        RemovalJournal::Entry entry;
        QString where;        // where it is now; empty when that is not known
        bool present = false; // still there
        QString note;         // what a restore leaves to the user
    };
    struct Outcome {
        enum class Kind {
            Restored,  // back in its place
            InPlace,   // it never left its place
            Taken,     // its place is taken by something else, which stays
            Gone,      // it is no longer in the removals folder
            Failed,    // `reason` says why
            Deleted,   // deleted for good from the removals folder
        };
        int number = 0;
        QString path;
        Kind kind = Kind::Failed;
        QString reason;
        QString note; // what was done besides, or is left to the user
    };

    explicit RemovalRestore(SpecialFolders folders);

    QString FolderPath() const;
    // The journals of the removals folder, newest first. False when the folder is not a real
    // folder; an absent folder holds none.
    bool Journals(QStringList& names, QString& error) const;
    // The journal named `name` ("LATEST": the newest).
    bool Load(const QString& name, RemovalJournal& journal, QString& error) const;
    // What of the journal can be put back, and where each item is now.
    std::vector<Item> ItemsOf(const RemovalJournal& journal) const;
    // Whether every item stays inside the bounds; the first that leaves them is named.
    bool CheckBounds(const std::vector<Item>& items, QString& error) const;
    // The browsers to ask to quit before `items` are put back: those whose settings go back,
    // which they would write over from memory.
    static QStringList BrowsersToQuit(const std::vector<Item>& items);
    // Puts the items back, the last taken first, so that a file reset twice ends as it was first.
    std::vector<Outcome> Restore(const std::vector<Item>& items) const;

    // Deletes for good what the items of `journal` left in the removals folder, then the journal.
    // An item is deleted only while it is still what the run put there; when one is kept
    // (something else lies under its name, or it could not be deleted) the journal stays too, so
    // that what is left can still be found. `journalDeleted` tells which.
    std::vector<Outcome> Forget(const RemovalJournal& journal, const std::vector<Item>& items,
                                bool& journalDeleted) const;

private:
    static Outcome ForgetItem(int removals, const Item& item);
    QString BoundOf(const QString& path) const;
    Outcome RestoreMove(const Item& item, const std::vector<Item>& items) const;
    static Outcome RestoreNested(const Item& item, const std::vector<Item>& items);
    Outcome RestoreSetting(const Item& item) const;
    QString FindByIdentity(const RemovalJournal::Entry& entry) const;
    void StartAgain(const Item& item, Outcome& outcome) const;
    static void LoadAgentAgain(const Item& item, Outcome& outcome);

    SpecialFolders pFolders;
};
