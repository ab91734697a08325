// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RestoreWindow.h"

#include "platform/Events.h"
#include "platform/HomeLock.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "removal/RemovalRestore.h"
#include "removal/RemovalRun.h"
#include "ui/HandlerGuard.h"
#include "ui/WindowFit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace {
using Item = RemovalRestore::Item;
using Outcome = RemovalRestore::Outcome;

// The journal lies in the home, where adware may have written it: no control character of it
// reaches the screen as such.
QString Shown(const QString& text) {
    return Text::EscapeControls(text);
}

// Why an item can or cannot be chosen, and what a restore leaves to the user.
QString StateText(const Item& item) {
    // An item no longer in the removals folder shows its note, or "gone" when there is none. A
    // present item shows "in the removals folder", followed by "; " and the note when there is
    // one.
    if (!item.present) {
        return item.note.isEmpty() ? QStringLiteral("gone") : Shown(item.note);
    }
    const QString ready = QStringLiteral("in the removals folder");
    return item.note.isEmpty() ? ready : ready + QStringLiteral("; ") + Shown(item.note);
}

QList<QStandardItem*> ItemRow(const QString& run, const Item& item) {
    // An item that came from a setting, so that its setting file is set, also names the finding,
    // as in "path (setting: finding)".
    QString from = Shown(item.entry.path);
    if (!item.entry.setting.file.isEmpty()) {
        from += QStringLiteral(" (setting: %1)").arg(Shown(item.entry.finding));
    }
    auto* path = new QStandardItem(from);
    path->setCheckable(true);
    // Present items start ticked, so opening the window and pressing Restore puts back everything
    // that can go back.
    path->setCheckState(item.present ? Qt::Checked : Qt::Unchecked);
    // The run name and item number are stored on the path cell; TickedNumbers reads them back to
    // find the journal entry.
    path->setData(run, RestoreWindow::kRunRole);
    path->setData(item.number, RestoreWindow::kNumberRole);
    auto* now =
        new QStandardItem(item.where.isEmpty() ? QStringLiteral("not known") : Shown(item.where));
    auto* state = new QStandardItem(StateText(item));
    QList<QStandardItem*> row{path, now, state};
    for (QStandardItem* cell : row) {
        cell->setEditable(false);
        cell->setToolTip(cell->text());
        // Only what is still in the removals folder can go back.
        cell->setEnabled(item.present);
    }
    return row;
}

QStandardItem* RunRow(const QString& name, const QString& started, const QFont& font) {
    // A run row reads the start time, three spaces and the journal name, or just the name when no
    // start time is given, as for a journal that could not be read.
    auto* run = new QStandardItem(started.isEmpty() ? Shown(name)
                                                    : started + QStringLiteral("   ") + Shown(name));
    run->setEditable(false);
    run->setFont(font);
    return run;
}

// The ticked items' numbers of each run, in the list's order (newest run first).
std::vector<std::pair<QString, QList<int>>> TickedNumbers(const QStandardItemModel& model) {
    // Only the path column of each run's children is examined. A child counts only when it is
    // enabled (present) and ticked. Runs with no such child are left out, and so are error rows,
    // which have no children.
    std::vector<std::pair<QString, QList<int>>> runs;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QStandardItem* run = model.item(row);
        QList<int> numbers;
        QString name;
        for (int child = 0; child < run->rowCount(); ++child) {
            const QStandardItem* path = run->child(child, RestoreWindow::kPathColumn);
            if (path->isEnabled() && path->checkState() == Qt::Checked) {
                // Every child of a run carries the same run name, so the name of the last ticked
                // child serves.
                name = path->data(RestoreWindow::kRunRole).toString();
                numbers << path->data(RestoreWindow::kNumberRole).toInt();
            }
        }
        if (!numbers.isEmpty()) {
            runs.emplace_back(name, numbers);
        }
    }
    return runs;
}

struct ChosenRun {
    RemovalJournal journal;
    std::vector<Item> items;
};

// Each run's ticked items as its journal tells them now, every one checked against the bounds;
// false (with the error) when one of them cannot be read or leaves them.
bool LoadChosen(const RemovalRestore& restore,
                const std::vector<std::pair<QString, QList<int>>>& ticked,
                std::vector<ChosenRun>& runs, QString& error) {
    // Each run's journal is read again here rather than taken from the list, so the items restored
    // are the journal's as it is now; ticked numbers that are no longer in it are skipped.
    for (const auto& [name, numbers] : ticked) {
        ChosenRun run;
        if (!restore.Load(name, run.journal, error)) {
            // The first failure stops the whole load; the caller then restores nothing.
            return false;
        }
        for (const Item& item : restore.ItemsOf(run.journal)) {
            if (numbers.contains(item.number)) {
                run.items.push_back(item);
            }
        }
        if (!restore.CheckBounds(run.items, error)) {
            return false;
        }
        // A run whose ticked numbers have all vanished from its journal is dropped rather than
        // asked about.
        if (!run.items.empty()) {
            runs.push_back(std::move(run));
        }
    }
    return true;
}

QString OutcomeLine(const Outcome& outcome) {
    const QString path = Shown(outcome.path);
    switch (outcome.kind) {
    case Outcome::Kind::Restored:
    case Outcome::Kind::Deleted: // the window puts back; it never deletes
        return QString();
    case Outcome::Kind::InPlace:
        return QStringLiteral("Already in place: %1").arg(path);
    case Outcome::Kind::Taken:
    case Outcome::Kind::Failed:
        return QStringLiteral("Not restored: %1: %2").arg(path, Shown(outcome.reason));
    // Gone leaves the switch and takes the line after it.
    case Outcome::Kind::Gone:
        break;
    }
    return QStringLiteral("Gone: %1: it is no longer in the removals folder").arg(path);
}

// How many items came back, then each that did not and why, and what is left to the user.
QString Summary(const std::vector<Outcome>& outcomes) {
    // For three outcomes, two Restored and one Failed with the reason "denied", the text is "Put
    // back 2 of 3 item(s).", then a gap, then "Not restored: <path>: denied".
    const auto restored = std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) {
        return o.kind == Outcome::Kind::Restored;
    });
    QStringList lines;
    for (const Outcome& outcome : outcomes) {
        const QString line = OutcomeLine(outcome);
        if (!line.isEmpty()) {
            lines << line;
        }
        // An outcome's note gets its own line whatever the kind, so even a restored item can carry
        // one.
        if (!outcome.note.isEmpty()) {
            lines << QStringLiteral("%1: %2").arg(Shown(outcome.path), Shown(outcome.note));
        }
    }
    const QString head = QStringLiteral("Put back %1 of %2 item(s).").arg(restored).arg(outcomes.size());
    return lines.isEmpty() ? head : head + Text::Gap() + lines.join(u'\n');
}
} // namespace

RestoreWindow::RestoreWindow(DesktopActions& actions)
    : QWidget(nullptr, Qt::Window), pActions(actions) {
    setObjectName(QStringLiteral("RestoreWindow"));
    // The window is deleted when it closes, whether by the Close button, the close shortcuts or
    // the title bar.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Restore Removed Items"));
    WindowFit::OpenAt(this, QSize(860, 440));

    pIntro = new QLabel(this);
    pIntro->setObjectName(QStringLiteral("lblIntro"));
    pIntro->setWordWrap(true);

    pModel = new QStandardItemModel(this);
    pList = new QTreeView(this);
    pList->setObjectName(QStringLiteral("lstRemovedItems"));
    pList->setAccessibleName(QStringLiteral("Removed items"));
    pList->setModel(pModel);
    pList->setUniformRowHeights(true);
    pList->setAllColumnsShowFocus(true);
    // Paths differ at their ends: the folder names there are what tells them apart.
    pList->setTextElideMode(Qt::ElideMiddle);
    pList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Ticking or unticking a box changes the item, so UpdateRestoreButton runs again.
    connect(pModel, &QStandardItemModel::itemChanged, this, &RestoreWindow::UpdateRestoreButton);

    pRestoreButton = new QPushButton(QStringLiteral("Restore Selected Items"), this);
    pRestoreButton->setObjectName(QStringLiteral("btnRestore"));
    pRestoreButton->setAccessibleName(QStringLiteral("Restore Selected Items"));
    pCloseButton = new QPushButton(QStringLiteral("Close"), this);
    pCloseButton->setObjectName(QStringLiteral("btnClose"));
    pCloseButton->setAccessibleName(QStringLiteral("Close"));
    connect(pRestoreButton, &QPushButton::clicked, this, [this] {
        // The restore runs inside HandlerGuard::Run, which is given the interface and the
        // handler's name.
        HandlerGuard::Run(&pActions.UI(), QStringLiteral("RestoreWindow.RestoreSelectedItems"),
                          [this] { RestoreSelectedItems(); });
    });
    connect(pCloseButton, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pCloseButton);
    buttons->addWidget(pRestoreButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pIntro);
    layout->addWidget(pList, 1);
    layout->addLayout(buttons);
    setTabOrder(pList, pRestoreButton);
    setTabOrder(pRestoreButton, pCloseButton);

    auto* closeAction = new QAction(QStringLiteral("Close Window"), this);
    closeAction->setObjectName(QStringLiteral("FileClose"));
    // The platform's close shortcut and Escape both close the window while it is the active
    // window.
    closeAction->setShortcuts({QKeySequence::Close, QKeySequence(Qt::Key_Escape)});
    closeAction->setShortcutContext(Qt::WindowShortcut);
    addAction(closeAction);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    // The list is filled at once, so the window opens showing the current journals.
    Refill();
}

RestoreWindow::~RestoreWindow() = default;

bool RestoreWindow::Refill() {
    // clear() drops the header labels as well, so they are set again on every refill.
    pModel->clear();
    pModel->setHorizontalHeaderLabels(
        {QStringLiteral("Removed from"), QStringLiteral("Now"), QStringLiteral("State")});
    const RemovalRestore restore(pActions.Folders());
    QStringList names;
    QString error;
    const bool read = restore.Journals(names, error);
    // A failure to list the journals is shown, but any names that were read are still listed, and
    // false is returned to the caller.
    if (!read) {
        pActions.UI().ShowMessage(error);
    }
    QFont bold = font();
    bold.setBold(true);
    for (const QString& name : names) {
        RemovalJournal journal;
        QString loadError;
        // A journal that cannot be read stays listed with the reason, so the others still serve.
        if (!restore.Load(name, journal, loadError)) {
            // Such a row has no children, so TickedNumbers never picks from it, and its error sits
            // in the State column.
            pModel->appendRow({RunRow(name, QString(), bold), new QStandardItem(),
                               new QStandardItem(Shown(loadError))});
            continue;
        }
        // The journal's start time, in local time, shown as year-month-day and 24-hour time.
        const QString started =
            journal.Started().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QStandardItem* run = RunRow(name, started, bold);
        for (const Item& item : restore.ItemsOf(journal)) {
            run->appendRow(ItemRow(name, item));
        }
        pModel->appendRow(run);
    }
    for (int row = 0; row < pModel->rowCount(); ++row) {
        // Runs with items span all columns so that the long heading fits; a run row without items
        // keeps its columns, which leaves the load error visible under State.
        pList->setFirstColumnSpanned(row, QModelIndex(), pModel->item(row)->rowCount() > 0);
    }
    pList->expandAll();
    pList->header()->resizeSection(kPathColumn, 400);
    pList->header()->resizeSection(kNowColumn, 290);
    pIntro->setText(names.isEmpty()
                        ? QStringLiteral("No removals to put back.")
                        : QStringLiteral("The removals kept in the Trash, newest first. The ticked "
                                         "items go back where they were."));
    // The rebuilt list is checked here, because appending rows does not emit itemChanged.
    UpdateRestoreButton();
    return read;
}

void RestoreWindow::UpdateRestoreButton() {
    pRestoreButton->setEnabled(!TickedNumbers(*pModel).empty());
}

void RestoreWindow::RestoreSelectedItems() {
    const auto ticked = TickedNumbers(*pModel);
    if (ticked.empty()) {
        return;
    }
    UserInterface& ui = pActions.UI();
    // Not while a removal or another restore runs in this home.
    HomeLock lock(pActions.Folders().ApplicationFolder());
    // Acquire waits up to the default timeout and pumps events meanwhile. A busy home shows the
    // lock's text and nothing is done. The lock is held until this method returns, through every
    // question below.
    if (lock.Acquire(HomeLock::kDefaultTimeoutSeconds, PumpEvents) == HomeLock::Outcome::Busy) {
        ui.ShowMessage(lock.BusyText());
        return;
    }
    const RemovalRestore restore(pActions.Folders());
    std::vector<ChosenRun> runs;
    QString error;
    // Any load or bounds error stops everything before a single item moves; the list is refilled
    // to show the journals as they now are.
    if (!LoadChosen(restore, ticked, runs, error)) {
        ui.ShowMessage(error + QStringLiteral("; nothing was put back"));
        Refill();
        return;
    }
    std::vector<ChosenRun> agreed;
    std::vector<Item> all;
    for (ChosenRun& run : runs) {
        // Each run is asked about separately, with no default answer; only runs answered Yes go
        // on, and their items are pooled for the browser check.
        if (ui.AskYesNo(QStringLiteral("Put back %1 item(s) of %2?")
                            .arg(run.items.size())
                            .arg(run.journal.FileName()),
                        DefaultAnswer::None)) {
            all.insert(all.end(), run.items.begin(), run.items.end());
            agreed.push_back(std::move(run));
        }
    }
    // The browsers write their settings back from memory as they quit: they go first, as for
    // the removal.
    if (agreed.empty() ||
        !RemovalRun::AskBrowsersToQuit(pActions.Folders(), ui, pActions.Scripts(),
                                       RemovalRestore::BrowsersToQuit(all))) {
        // Nothing is restored when every run was declined or AskBrowsersToQuit returns false.
        return;
    }
    std::vector<Outcome> outcomes;
    // Newest run first, so that a file reset by two runs ends as it was before the first.
    for (const ChosenRun& run : agreed) {
        // Each run's items are restored in one call; the outcomes of all runs are joined into one
        // summary.
        const std::vector<Outcome> done = restore.Restore(run.items);
        outcomes.insert(outcomes.end(), done.begin(), done.end());
    }
    // The list is refilled before the summary appears, so the window behind the message already
    // shows what moved.
    Refill();
    ui.ShowMessage(Summary(outcomes));
}
