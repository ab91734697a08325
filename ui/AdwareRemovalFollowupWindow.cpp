// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AdwareRemovalFollowupWindow.h"

#include "config/AppConfig.h"
#include "platform/Text.h"
#include "removal/RemovalResult.h"
#include "ui/CButtonLink.h"
#include "ui/WindowFit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

// The link addresses are AppConfig's maker site address with a fixed path appended, so they change
// with the configuration. Each link shows its address as its text.
QString AdwareRemovalFollowupWindow::InfectionPageURL() {
    return AppConfig::MakerSiteURL() + QStringLiteral("guides/how-adware-gets-on-a-mac/");
}

QString AdwareRemovalFollowupWindow::PreventionPageURL() {
    return AppConfig::MakerSiteURL() + QStringLiteral("guides/avoiding-adware/");
}

// Unlike the other two addresses, this one is built by ServerPageURL from a rooted path rather
// than appended to the maker site address.
QString AdwareRemovalFollowupWindow::UnsolvedPageURL() {
    return AppConfig::ServerPageURL(QStringLiteral("/kb/unsolved.php"));
}

AdwareRemovalFollowupWindow::AdwareRemovalFollowupWindow() {
    // Movable modal, without close, minimise or zoom boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // ApplicationModal blocks input to every other window of the application while this dialog is
    // open.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Adware Removed"));

    // The advice scrolls where the screen is too small for it; OK stays in view below it.
    auto* advice = new QWidget;
    advice->setObjectName(QStringLiteral("advice"));
    auto* column = new QVBoxLayout(advice);
    column->setContentsMargins(20, 14, 20, 0);
    column->setSpacing(12);
    // Each label's accessible name is its whole text, so it is read as shown. `indent` is a left
    // margin in pixels that only the bullet list uses.
    auto makeLabel = [advice, column](const char* name, const QString& text, int indent = 0) {
        auto* label = new QLabel(text, advice);
        label->setObjectName(QString::fromLatin1(name));
        label->setContentsMargins(indent, 0, 0, 0);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAccessibleName(text);
        column->addWidget(label);
        return label;
    };
    // Labels and links go into the same column in the order they are made, so the order of the
    // calls below is the reading order.
    auto makeLink = [advice, column](const char* name, const QString& url) {
        auto* link = new CButtonLink(url, advice);
        link->setObjectName(QString::fromLatin1(name));
        link->setAccessibleName(url);
        column->addWidget(link);
        return link;
    };

    Label1 = makeLabel("Label1", QStringLiteral("Adware was removed!"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 =
        makeLabel("Label2", QStringLiteral("Some adware was removed. From this point, be sure to:"));
    // Label3 is one label split into lines by newlines, each line starting with a bullet. Its
    // 15-pixel indent sets the list off from the sentence above.
    const QString bullet = QStringLiteral("\u2022 ");
    Label3 =
        makeLabel("Label3",
                  bullet + QStringLiteral("Restart the computer if you are asked to\n") + bullet +
                      QStringLiteral("Run another scan after restarting if you were asked "
                                     "to\n") +
                      bullet +
                      QStringLiteral("Change your browser's home page and search engine "
                                     "settings\n") +
                      bullet + QStringLiteral("Test to see if the problem is gone"),
                  15);
    Label4 = makeLabel("Label4",
                       QStringLiteral("To understand how you got infected and prevent future "
                                      "infections, see:"));
    Label5 = makeLink("Label5", InfectionPageURL());
    Label51 = makeLink("Label51", PreventionPageURL());
    Label6 = makeLabel("Label6",
                       QStringLiteral("If you are still having a problem with ads after following "
                                      "all the removal instructions, see:"));
    Label52 = makeLink("Label52", UnsolvedPageURL());

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setAccessibleName(QStringLiteral("OK"));
    // OK is the default button, so Enter presses it. The outcome buttons keep autoDefault off so
    // that focusing them does not take Enter away from OK.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // What the run did, shown once a result is given (ShowOutcome).
    lblOutcome = new QLabel(QStringLiteral("What happened to each item:"), this);
    lblOutcome->setObjectName(QStringLiteral("lblOutcome"));
    lstOutcomes = new QListWidget(this);
    lstOutcomes->setObjectName(QStringLiteral("lstOutcomes"));
    lstOutcomes->setAccessibleName(QStringLiteral("What happened to each item"));
    // Long paths wrap rather than hide where their item went.
    lstOutcomes->setWordWrap(true);
    lstOutcomes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstOutcomes->setResizeMode(QListView::Adjust);
    btnShowRemovals = new QPushButton(QStringLiteral("Show in File Manager"), this);
    btnShowRemovals->setObjectName(QStringLiteral("btnShowRemovals"));
    btnShowRemovals->setAccessibleName(btnShowRemovals->text());
    btnShowRemovals->setAutoDefault(false);
    btnUndo = new QPushButton(QStringLiteral("Undo"), this);
    btnUndo->setObjectName(QStringLiteral("btnUndo"));
    btnUndo->setAccessibleName(QStringLiteral("Undo the removal"));
    btnUndo->setAutoDefault(false);
    // These four stay hidden until ShowOutcome shows them. Until then the outcome layout takes no
    // room, and the window shows only the advice and OK.
    for (QWidget* part : {static_cast<QWidget*>(lblOutcome), static_cast<QWidget*>(lstOutcomes),
                          static_cast<QWidget*>(btnShowRemovals),
                          static_cast<QWidget*>(btnUndo)}) {
        part->hide();
    }
    auto* outcomeButtons = new QHBoxLayout;
    outcomeButtons->setSpacing(12);
    outcomeButtons->addWidget(btnShowRemovals);
    outcomeButtons->addWidget(btnUndo);
    outcomeButtons->addStretch();

    // The closing stretch keeps the advice at the top of its scroll area when there is spare
    // height.
    column->addStretch();
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 20);
    window->setSpacing(12);
    auto* outcome = new QVBoxLayout;
    outcome->setContentsMargins(20, 14, 20, 0);
    outcome->setSpacing(8);
    outcome->addWidget(lblOutcome);
    outcome->addWidget(lstOutcomes);
    outcome->addLayout(outcomeButtons);
    // The outcome block and the scrolling advice share spare height equally, with stretch 1 each.
    // OK has stretch 0, so it keeps its own height, centred at the bottom.
    window->addLayout(outcome, 1);
    window->addWidget(WindowFit::Scrolling(advice, this), 1);
    window->addWidget(btnOK, 0, Qt::AlignHCenter);
}

void AdwareRemovalFollowupWindow::showEvent(QShowEvent* event) {
    // The window is placed only on its first show, so showing it again keeps its position.
    // pPreferred is read only here, so a size set by ShowOutcome counts only if ShowOutcome runs
    // before the first show.
    if (!pPlaced) {
        pPlaced = true;
        // When this dialog is already the active window, no opener is passed, so it is never
        // placed relative to itself.
        const QWidget* opener = QApplication::activeWindow();
        WindowFit::Place(this, pPreferred, opener == this ? nullptr : opener);
    }
    QDialog::showEvent(event);
}

namespace {
QString OutcomeText(const StepOutcome& outcome) {
    using Kind = StepOutcome::Kind;
    // Four kinds have their own wording and return at once. Refused, Failed, NotRun, Skipped and
    // any other value fall through to the "Stayed: " line, which uses the step's reason, or "not
    // removed" when the reason is empty.
    switch (outcome.kind) {
    case Kind::Moved:
        return QStringLiteral("Moved to the Trash, in Purgewell Removals");
    case Kind::Done:
        return QStringLiteral("Done");
    case Kind::Gone:
        return QStringLiteral("Already gone");
    case Kind::NeedsAdministrator:
        return QStringLiteral("Stayed: only an administrator may move it");
    case Kind::Refused:
    case Kind::Failed:
    case Kind::NotRun:
    case Kind::Skipped:
        break;
    }
    return QStringLiteral("Stayed: ") + (outcome.reason.isEmpty() ? QStringLiteral("not removed")
                                                                   : outcome.reason);
}

// The steps a person recognises as items: the moves and resets, not the steps around them.
bool IsItemStep(const RemovalStep& step) {
    // The test is only whether the step names a path: a step with an empty path produces no line.
    return !step.path.isEmpty();
}
} // namespace

QStringList AdwareRemovalFollowupWindow::OutcomeLines(const RemovalResult& result) {
    QStringList lines;
    // The lines keep the order of result.outcomes. A run whose steps all have empty paths gives an
    // empty list.
    for (const RemovalResult::Step& step : result.outcomes) {
        if (IsItemStep(step.step)) {
            lines << Text::EscapeControls(step.step.path) + QStringLiteral(": ") +
                         Text::EscapeControls(OutcomeText(step.outcome));
        }
    }
    return lines;
}

QString AdwareRemovalFollowupWindow::NothingMovedText(const RemovalResult& result) {
    QStringList reasons;
    // Each stayed item becomes one "path: reason" line, with "not moved" used when the reason is
    // empty.
    for (const RemovalResult::Stayed& stayed : result.stayed) {
        reasons << Text::EscapeControls(stayed.path) + QStringLiteral(": ") +
                       Text::EscapeControls(stayed.reason.isEmpty() ? QStringLiteral("not moved")
                                                                    : stayed.reason);
    }
    // The run's own error, when it stopped, says what to do about it; its subject line is left out.
    const QString error = result.error.section(Text::Gap(), 1);
    const QString cause = error.isEmpty() ? QString() : error + Text::Gap();
    return QStringLiteral("Nothing could be moved to the Trash.") + Text::Gap() + cause +
           QStringLiteral("The adware found is still in place:") + u'\n' + reasons.join(u'\n');
}

void AdwareRemovalFollowupWindow::ShowOutcome(const RemovalResult& result,
                                              const std::function<void()>& showRemovals,
                                              const std::function<void()>& undo) {
    // Clearing first means a second ShowOutcome replaces the list instead of adding to it.
    lstOutcomes->clear();
    for (const QString& line : OutcomeLines(result)) {
        auto* item = new QListWidgetItem(line, lstOutcomes);
        // Each line is also its tooltip and accessible description, so a wrapped or clipped line
        // can still be read whole.
        item->setToolTip(line);
        item->setData(Qt::AccessibleDescriptionRole, line);
    }
    lblOutcome->show();
    lstOutcomes->show();
    // Room for the list above the advice.
    pPreferred = QSize(560, 620);
    // A button is shown only when the run moved or reset something and its callback is non-empty.
    // An empty std::function leaves its button hidden.
    const bool anyMoved = !result.moved.empty() || !result.reset.empty();
    btnShowRemovals->setVisible(anyMoved && showRemovals);
    btnUndo->setVisible(anyMoved && undo);
    // Removing this window's earlier connections from both buttons stops a repeated ShowOutcome
    // from running the old callbacks alongside the new ones.
    disconnect(btnShowRemovals, nullptr, this, nullptr);
    disconnect(btnUndo, nullptr, this, nullptr);
    if (showRemovals) {
        connect(btnShowRemovals, &QPushButton::clicked, this, showRemovals);
    }
    if (undo) {
        // The advice window closes first: the Restore window is a window of its own.
        connect(btnUndo, &QPushButton::clicked, this, [this, undo] {
            // accept() runs first and undo is queued with a zero timer. Undo therefore runs once
            // control returns to the event loop, after this dialog has been accepted, not on top
            // of it.
            accept();
            QTimer::singleShot(0, undo);
        });
    }
}

void AdwareRemovalFollowupWindow::reject() {
    // Escape means "I have read it", as OK does.
    accept();
}

void AdwareRemovalFollowupWindow::closeEvent(QCloseEvent* event) {
    // Every close event is refused, so only accept() ends the dialog.
    event->ignore();
}

AdwareRemovalFollowupWindow::~AdwareRemovalFollowupWindow() = default;
