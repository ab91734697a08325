// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli restore: lists the removal runs kept in the removals folder and puts back what
// one of them took, from its journal.
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "platform/HomeLock.h"
#include "platform/Text.h"
#include "removal/RemovalRestore.h"
#include "removal/RemovalRun.h"

#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {
using Item = RemovalRestore::Item;
using Outcome = RemovalRestore::Outcome;

// Every path, name, note and reason taken from a journal or the disk goes through this before
// printing, so its control characters are written out and each value stays on its own line.
QString Shown(const QString& text) {
    return Text::EscapeControls(text);
}

// Builds three or four indented lines per item: its number and original path, then a setting line
// only when the entry names a settings file, then where it lies now and whether it is still there.
// For a settings reset the label reads copy rather than now, and an empty where prints "not
// known".
QString ItemText(const Item& item) {
    QString text = QStringLiteral("  %1. %2\n").arg(item.number).arg(Shown(item.entry.path));
    const bool reset = !item.entry.setting.file.isEmpty();
    if (reset) {
        text += QStringLiteral("     setting: %1\n").arg(Shown(item.entry.finding));
    }
    text += QStringLiteral("     %1: %2 (%3)\n")
                .arg(reset ? QStringLiteral("copy") : QStringLiteral("now"),
                     item.where.isEmpty() ? QStringLiteral("not known") : Shown(item.where),
                     item.present ? QStringLiteral("still there") : QStringLiteral("gone"));
    if (!item.note.isEmpty()) {
        text += QStringLiteral("     note: %1\n").arg(Shown(item.note));
    }
    return text;
}

// The JSON twin of ItemText, adding family and step. The item's current place is always under
// "now", whether or not the entry is a settings reset.
Json ItemJson(const Item& item) {
    return {{"item", item.number},
            {"family", JsonValue(item.entry.family)},
            {"finding", JsonValue(item.entry.finding)},
            {"step", JsonValue(item.entry.step)},
            {"from", JsonValue(item.entry.path)},
            {"now", JsonValue(item.where)},
            {"present", item.present},
            {"note", JsonValue(item.note)}};
}

// Loads each journal that Journals names, in that order, and builds the text and the JSON side by
// side. The first journal that fails to load ends the listing through Fail, and nothing is
// printed. Otherwise it returns 0, also when there are no journals.
int List(const RemovalRestore& restore, bool json) {
    QStringList names;
    QString error;
    if (!restore.Journals(names, error)) {
        return Fail(error);
    }
    Json runs = Json::array();
    QString text;
    for (const QString& name : names) {
        RemovalJournal journal;
        if (!restore.Load(name, journal, error)) {
            return Fail(error);
        }
        const std::vector<Item> items = restore.ItemsOf(journal);
        Json listed = Json::array();
        text += QStringLiteral("%1  (started %2, signatures %3)\n")
                    .arg(Shown(name), journal.Started().toString(Qt::ISODate))
                    .arg(journal.SignaturesVersion());
        for (const Item& item : items) {
            listed.push_back(ItemJson(item));
            text += ItemText(item);
        }
        // A run whose journal yields no items still gets its heading line, and an empty items
        // array in the JSON.
        if (items.empty()) {
            text += QStringLiteral("  (nothing to put back)\n");
        }
        runs.push_back({{"run", JsonValue(name)},
                        {"started", JsonValue(journal.Started().toString(Qt::ISODate))},
                        {"signaturesVersion", journal.SignaturesVersion()},
                        {"items", listed}});
    }
    if (json) {
        Print(stdout, JsonLine(Json{{"removals", JsonValue(restore.FolderPath())}, {"runs", runs}}));
    } else {
        // The per-run text is replaced only when no journal names came back. Runs that all hold no
        // items are still listed, one heading each.
        Print(stdout, names.isEmpty() ? QStringLiteral("No removals to put back.\n") : text);
    }
    return 0;
}

// The items named on the command line (none: all of them); false on a number the journal does
// not list.
bool Choose(const std::vector<Item>& items, const QStringList& numbers, std::vector<Item>& chosen,
            QString& error) {
    // No numbers means every item, in the journal's order.
    if (numbers.isEmpty()) {
        chosen = items;
        return true;
    }
    // Numbers are matched against item.number, not positions, and chosen follows the command-line
    // order. A number given twice is chosen twice. Example: items numbered 1, 2, 3 and arguments
    // "3 1" give chosen = [3, 1]. An argument "x" fails toInt, so it is reported as item x.
    for (const QString& text : numbers) {
        bool ok = false;
        const int number = text.toInt(&ok);
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const Item& item) { return item.number == number; });
        if (!ok || found == items.end()) {
            error = QStringLiteral("the removal has no item %1 to put back").arg(text);
            return false;
        }
        chosen.push_back(*found);
    }
    return true;
}

// A question on the terminal: Yes only for an answer that starts with "y".
bool AskOnTerminal(const QString&) {
    // AskYesNo prints the question before this runs, so this only adds the prompt and reads one
    // line. An empty line or the end of input gives No.
    Print(stderr, QStringLiteral("[y/N] "));
    QTextStream input(stdin);
    return input.readLine().trimmed().startsWith(u'y', Qt::CaseInsensitive);
}

// Every question answered as `scan --remove` answers it: Yes with --yes, else asked on a
// terminal, else No.
std::function<bool(const QString&)> Answerer(bool yes) {
    // --yes wins over the terminal check. With no terminal on standard input, as in a pipe, every
    // question is answered No.
    if (yes) {
        return [](const QString&) { return true; };
    }
    if (::isatty(STDIN_FILENO)) {
        return AskOnTerminal;
    }
    return [](const QString&) { return false; };
}

// Taken and Failed share one line with their reason. Gone breaks out to the final return, which
// also covers any kind outside the listed cases.
QString OutcomeLine(const Outcome& outcome) {
    const QString path = Shown(outcome.path);
    switch (outcome.kind) {
    case Outcome::Kind::Restored:
        return QStringLiteral("Restored: %1\n").arg(path);
    case Outcome::Kind::InPlace:
        return QStringLiteral("Already in place: %1\n").arg(path);
    case Outcome::Kind::Taken:
    case Outcome::Kind::Failed:
        return QStringLiteral("Not restored: %1: %2\n").arg(path, Shown(outcome.reason));
    case Outcome::Kind::Deleted:
        return QStringLiteral("Deleted: %1\n").arg(path);
    case Outcome::Kind::Gone:
        break;
    }
    return QStringLiteral("Gone: %1: it is no longer in the removals folder\n").arg(path);
}

// The first positional argument is the run and the rest are item numbers. Execute has already
// refused an empty list. Load, Choose and CheckBounds run in that order and stop at the first
// failure, each filling error. So nothing is restored unless every chosen item passed the bounds
// check.
int PutBack(const RemovalRestore& restore, CliSession& session, const CliOptions& options) {
    const QString run = options.positional.first();
    RemovalJournal journal;
    QString error;
    std::vector<Item> chosen;
    if (!restore.Load(run, journal, error) ||
        !Choose(restore.ItemsOf(journal), options.positional.mid(1), chosen, error) ||
        !restore.CheckBounds(chosen, error)) {
        return Fail(error + QStringLiteral("; nothing was put back"));
    }
    // Reached when the journal lists no items and no numbers were given.
    if (chosen.empty()) {
        Print(stdout, QStringLiteral("Nothing to put back from %1.\n").arg(journal.FileName()));
        return 0;
    }
    TerminalUserInterface& ui = session.UI();
    ui.SetAnswerer(Answerer(options.yes));
    // The browsers write their settings back from memory as they quit: they go first, as for
    // the removal.
    if (!ui.AskYesNo(QStringLiteral("Put back %1 item(s) of %2?")
                         .arg(chosen.size())
                         .arg(journal.FileName()),
                     DefaultAnswer::None) ||
        !RemovalRun::AskBrowsersToQuit(session.Folders(), ui, session.Scripts(),
                                       RemovalRestore::BrowsersToQuit(chosen))) {
        // A No to the question, or a No from AskBrowsersToQuit, ends here with status 1 before
        // Restore is ever called.
        Print(stdout, QStringLiteral("Nothing was put back.\n"));
        return 1;
    }
    // There is one outcome per item. The status is 0 only when every outcome is Restored or
    // InPlace. Example: Restored then Gone makes all false, so the status is 1. An empty outcome
    // list leaves all true.
    const std::vector<Outcome> outcomes = restore.Restore(chosen);
    QString text;
    bool all = true;
    for (size_t index = 0; index < outcomes.size(); ++index) {
        text += OutcomeLine(outcomes[index]);
        all = all && (outcomes[index].kind == Outcome::Kind::Restored ||
                      outcomes[index].kind == Outcome::Kind::InPlace);
        if (!outcomes[index].note.isEmpty()) {
            text += QStringLiteral("  note: %1\n").arg(Shown(outcomes[index].note));
        }
    }
    Print(stdout, text);
    return all ? 0 : 1;
}
// Deletes one run's items and its journal for good, after the question.
int Forget(const RemovalRestore& restore, CliSession& session, const CliOptions& options) {
    const QString run = options.positional.first();
    RemovalJournal journal;
    QString error;
    // The run is loaded before anything is asked, so an unknown run fails without a question.
    if (!restore.Load(run, journal, error)) {
        return Fail(error + QStringLiteral("; nothing was deleted"));
    }
    const std::vector<Item> items = restore.ItemsOf(journal);
    // Only what lies inside the removals folder is ever deleted: a journal naming anything
    // else is refused whole, as for a restore.
    if (!restore.CheckBounds(items, error)) {
        return Fail(error + QStringLiteral("; nothing was deleted"));
    }
    TerminalUserInterface& ui = session.UI();
    ui.SetAnswerer(Answerer(options.yes));
    // The count is every item the journal lists, whether it is still present or not.
    if (!ui.AskYesNo(QStringLiteral("Delete the %1 item(s) of %2 and its journal for good? They "
                                    "cannot be put back afterwards.")
                         .arg(items.size())
                         .arg(journal.FileName()),
                     DefaultAnswer::None)) {
        Print(stdout, QStringLiteral("Nothing was deleted.\n"));
        return 1;
    }
    // Forget reports through journalDeleted whether the journal itself went. The exit status
    // follows that flag alone, not the item outcomes.
    bool journalDeleted = false;
    const std::vector<Outcome> outcomes = restore.Forget(journal, items, journalDeleted);
    QString text;
    for (const Outcome& outcome : outcomes) {
        // A Failed deletion is worded as Kept with its reason, instead of OutcomeLine's "Not
        // restored". Every other kind uses the shared wording, such as Deleted or Gone.
        text += outcome.kind == Outcome::Kind::Failed
                    ? QStringLiteral("Kept: %1: %2\n").arg(Shown(outcome.path), Shown(outcome.reason))
                    : OutcomeLine(outcome);
    }
    text += journalDeleted
                ? QStringLiteral("Forgot %1.\n").arg(Shown(journal.FileName()))
                : QStringLiteral("Kept %1: it still tells where the kept items are.\n")
                      .arg(Shown(journal.FileName()));
    Print(stdout, text);
    return journalDeleted ? 0 : 1;
}
} // namespace

QString RestoreCommand::Summary() const {
    return QStringLiteral("Lists the removals kept in the Trash and puts back what one took.");
}

QStringList RestoreCommand::Options() const {
    return {QStringLiteral("--home"), QStringLiteral("--system-root"), QStringLiteral("--list"),
            QStringLiteral("--json"), QStringLiteral("--yes"), QStringLiteral("--forget")};
}

// ITEM numbers are the ones --list prints, and Choose matches them by number.
std::vector<std::pair<QString, QString>> RestoreCommand::Positional() const {
    return {{QStringLiteral("RUN"),
             QStringLiteral("The removal as --list names it, or LATEST for the newest.")},
            {QStringLiteral("ITEM..."),
             QStringLiteral("The numbers of the items to put back; none: all of them.")}};
}

// --list needs neither a session nor the lock. Every other mode needs a run, and --forget refuses
// item numbers because it deletes the whole run.
int RestoreCommand::Execute(CliOptions options) {
    if (options.list) {
        if (!options.positional.isEmpty()) {
            return Fail(QStringLiteral("restore --list takes no removal"));
        }
        // readOnly is set before options.Folders() is called for the listing.
        options.readOnly = true;
        return List(RemovalRestore(options.Folders()), options.json);
    }
    if (options.positional.isEmpty()) {
        return Fail(QStringLiteral("restore needs a removal (as --list names it, or LATEST)"));
    }
    if (options.forget && options.positional.size() > 1) {
        return Fail(QStringLiteral("restore --forget takes one removal and no items"));
    }
    CliSession session(options);
    // Not while a removal or another restore runs in this home.
    HomeLock lock(session.Folders().ApplicationFolder());
    // Only a Busy result stops the command; any other result of Acquire goes on to the restore or
    // the forget.
    if (lock.Acquire() == HomeLock::Outcome::Busy) {
        return Fail(lock.BusyText());
    }
    // The restore is built from the session's folders only after the lock is held, so both modes
    // run under it.
    const RemovalRestore restore(session.Folders());
    return options.forget ? Forget(restore, session, options) : PutBack(restore, session, options);
}
