// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <vector>

class CAdwareDetectionGroup;
class CAdwareRemovalAction;
class DesktopActions;
class DetectionListModel;
class QLabel;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;
class QTableView;

// The findings of a scan by family, with a tick for each; Remove removes the ticked ones. The
// desktop session keeps one open at a time.
//
// The list shows three columns of a DetectionListModel: the tick, the family name or the
// finding's description, and the warning icon. Each finding row holds its finding.
class AdwareDetectionWindow : public QWidget {
    Q_OBJECT
public:
    // Made hidden; it deletes itself when closed.
    explicit AdwareDetectionWindow(DesktopActions& actions);
    ~AdwareDetectionWindow() override;

    // Lists the groups, replacing what was shown. An empty list raises.
    void ShowDetectedAdware(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups);

    // Hands the ticked findings to the session's removal and closes the window, unless the
    // removal could not run.
    void RemoveSelectedAdware();
    bool ItemsAreChecked() const;
    void UpdateRemoveButtonState();
    // The "FileClose" menu command: closes without removing anything.
    void FileClose();

    // The controls and the list of groups, for the windows' tests.
    QTableView* AdwareList() const { return ctlAdwareList; }
    DetectionListModel* Findings() const { return pFindings; }
    QPushButton* SelectAllButton() const { return btnSelectAll; }
    QPushButton* DeselectAllButton() const { return btnDeselectAll; }
    QPushButton* CancelButton() const { return btnCancel; }
    QPushButton* RemoveButton() const { return btnRemove; }
    QWidget* Legend() const { return pLegend; }
    QLabel* LegendText() const { return pLegendText; }
    const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& AdwareDetections() const {
        return pAdwareDetections;
    }

protected:
    // A click on a cell of the list; every click is consumed here, so rows are never selected.
    void ctlAdwareList_CellClick(int row, int column);
    // True when the handler painted the cell's background itself.
    bool ctlAdwareList_CellBackgroundPaint(QPainter& painter, const QRect& cell, int row,
                                           int column);
    void btnSelectAll_Action();
    void btnDeselectAll_Action();
    void btnCancel_Action();

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPixmap ImportantPicture();
    // The legend of the warning icons the list shows; hidden when it shows none.
    void ShowLegend();
    void FitRowHeights();
    void KeepRoomForWrappedTexts();
    // The next finding row from `from` in the direction of `step` (+1 or -1); -1 when none.
    int NextTickRow(int from, int step) const;
    void FocusTick(int row);
    // Tab, Shift+Tab and the arrows move between ticks, Space turns one; false when the key is
    // not the list's own.
    bool ListKey(QKeyEvent* key);
    void ListFocusIn(Qt::FocusReason reason);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTableView* ctlAdwareList = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnDeselectAll = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnRemove = nullptr;

    std::vector<std::shared_ptr<CAdwareDetectionGroup>> pAdwareDetections;

private:
    friend class DetectionListDelegate;
    DesktopActions& pActions;
    DetectionListModel* pFindings = nullptr;
    QObject* pListViewport = nullptr;
    QWidget* pLegend = nullptr;
    QLabel* pLegendText = nullptr;
    int pIntroMargins = 0;
    bool pRemoving = false;
};
