// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/DesktopActions.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTreeView;

// "Restore Removed Items": the removal runs kept in the removals folder, newest first, each with
// the items it took. An item still in the removals folder is ticked for putting back; one that is
// not cannot be chosen and says why. The ticked items go back as `purgewell-cli restore` puts
// them back: every path checked first, the user asked, the browsers asked to quit, then a summary.
class RestoreWindow : public QWidget {
    Q_OBJECT
public:
    enum Column { kPathColumn = 0, kNowColumn = 1, kStateColumn = 2 };
    enum Role {
        kRunRole = Qt::UserRole + 1, // the journal's name, on an item's path cell
        kNumberRole,                 // the item's number in its journal
    };

    // Made hidden and filled; it deletes itself when closed.
    explicit RestoreWindow(DesktopActions& actions);
    ~RestoreWindow() override;

    // Lists the runs again as they are now; false (the user told) when they cannot be read.
    bool Refill();
    // Puts the ticked items back and tells what came back.
    void RestoreSelectedItems();

    QTreeView* List() const { return pList; }
    QStandardItemModel* Model() const { return pModel; }
    QPushButton* RestoreButton() const { return pRestoreButton; }
    QPushButton* CloseButton() const { return pCloseButton; }

private:
    void UpdateRestoreButton();

    DesktopActions& pActions;
    QLabel* pIntro = nullptr;
    QTreeView* pList = nullptr;
    QStandardItemModel* pModel = nullptr;
    QPushButton* pRestoreButton = nullptr;
    QPushButton* pCloseButton = nullptr;
};
