// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserSetting.h"
#include "removal/RemovalPlan.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

class RemovalsFolder;

// The record of one removal run, kept as a JSON file in the removals folder beside what it moved:
// every step written down before it is carried out and marked with its outcome after, so that a
// run stopped at any instant leaves a file telling where every item is, and the items can be put
// back.
class RemovalJournal {
public:
    struct Entry {
        QString family;  // the adware's name
        QString finding; // the finding as the detection list shows it
        QString step;    // the step's kind, as StepName writes it
        QString path;    // where the item was (a setting: the setting's file)
        QString type;    // "file", "folder", "symlink", or empty when nothing was there
        qint64 mode = 0;
        qint64 owner = -1;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        qint64 device = 0; // the item's identity, to find it when a kill came mid-move
        qint64 inode = 0;
        // "planned", "moving", "resetting", then the outcome as OutcomeName writes it.
        QString state = QStringLiteral("planned");
        QString now;    // where it is now (a reset: the copy of its file as it was)
        QString reason; // why it was not done
        SettingSource setting; // a reset setting or policy entry
        QString oldValue;      // what the entry held
        QString name;          // a login item's name, or a launch agent's label
        QString browser;       // the browser of an extension copy or a setting
    };

    // The file name of a run started at `started`: sortable by time.
    static QString FileNameFor(const QDateTime& started);
    static bool IsJournalName(const QString& name);

    RemovalJournal() = default;
    // A journal of `plan`, each step planned, with what its item is now; `families` gives each
    // finding's adware name (missing ones are empty).
    RemovalJournal(const QDateTime& started, int signaturesVersion, const RemovalPlan& plan,
                   const QStringList& families);

    const QString& FileName() const { return pFileName; }
    void SetFileName(const QString& name) { pFileName = name; }
    const std::vector<Entry>& Entries() const { return pEntries; }
    QDateTime Started() const { return pStarted; }
    int SignaturesVersion() const { return pSignaturesVersion; }

    // Marks step `index` as being carried out now ("moving", "resetting"), and where its item
    // or copy already is when that is known (`now`).
    void Begin(size_t index, const QString& state, const QString& now = {});
    // Takes in what became of step `index`. An outcome not yet known (NotRun) keeps a started
    // state, so a step stopped mid-way still reads as such.
    void Record(size_t index, const StepOutcome& outcome);

    QByteArray ToJson() const;
    // Writes the journal into the removals folder, replacing its earlier version at once.
    bool WriteInto(const RemovalsFolder& folder, QString& error) const;
    // Reads a journal's bytes; false with the reason in `error` on malformed JSON or a member of
    // the wrong type.
    static bool Parse(const QByteArray& json, const QString& fileName, RemovalJournal& journal,
                      QString& error);

    static QString StepName(RemovalStep::Kind kind);
    static QString OutcomeName(StepOutcome::Kind kind);
    static QString FormatName(SettingSource::Format format);
    static bool FormatOf(const QString& name, SettingSource::Format& format);

private:
    QString pFileName;
    QDateTime pStarted;
    int pSignaturesVersion = 0;
    std::vector<Entry> pEntries;
};
