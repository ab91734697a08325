// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <functional>

class CButtonLink;
class QLabel;
class QListWidget;
class QPushButton;
struct RemovalResult;

// The advice window after a successful removal: what to do next, and where to read more. Shown
// modally (QtUserInterface::ShowRemovalFollowup), until the user presses OK.
class AdwareRemovalFollowupWindow : public QDialog {
    Q_OBJECT
public:
    AdwareRemovalFollowupWindow();
    ~AdwareRemovalFollowupWindow() override;

    // The three pages the window links to.
    static QString InfectionPageURL();
    static QString PreventionPageURL();
    static QString UnsolvedPageURL();

    QPushButton* OKButton() const { return btnOK; }
    QListWidget* OutcomeList() const { return lstOutcomes; }
    QPushButton* ShowRemovalsButton() const { return btnShowRemovals; }
    QPushButton* UndoButton() const { return btnUndo; }

    // Lists each item of the run with where it went or why it stayed, above the advice, and
    // offers the removals folder (`showRemovals`) and taking the run back (`undo`, after OK).
    void ShowOutcome(const RemovalResult& result, const std::function<void()>& showRemovals,
                     const std::function<void()>& undo);
    // One line for each item of the run: "PATH: Moved to the Trash, in Purgewell Removals", or
    // why it stayed.
    static QStringList OutcomeLines(const RemovalResult& result);
    // The one message for a run that could move nothing: what the run's error advises, and why
    // each item stayed.
    static QString NothingMovedText(const RemovalResult& result);

    // Escape closes it as OK does.
    void reject() override;

protected:
    // Nor does a request to close it (the system's close shortcut) end it before OK.
    void closeEvent(QCloseEvent* event) override;
    // Placed on its first show, at the size its content asks for.
    void showEvent(QShowEvent* event) override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    CButtonLink* Label5 = nullptr;
    CButtonLink* Label51 = nullptr;
    QLabel* Label6 = nullptr;
    CButtonLink* Label52 = nullptr;
    QPushButton* btnOK = nullptr;
    QLabel* lblOutcome = nullptr;
    QListWidget* lstOutcomes = nullptr;
    QPushButton* btnShowRemovals = nullptr;
    QPushButton* btnUndo = nullptr;
    QSize pPreferred{500, 382};
    bool pPlaced = false;
};
