// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <vector>

class CAdwareDetectionGroup;
class CAdwareRemovalAction;
class CAdwareScanner;
class CLogger;
class QLabel;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;
class QTableWidget;

// The findings of a scan by family, with a tick for each; Remove removes the ticked ones.
// One instance: Instance() returns it, creating and showing it when there is none.
//
// The list has six columns: the tick, the family name or the finding's description, the warning
// icon, and three hidden columns that carry the family's index, the finding's index within its
// family (-1 on a family row) and the kind of warning ("1" Firefox damage, "2" optional finding).
class AdwareDetectionWindow : public QWidget {
    Q_OBJECT
public:
    static AdwareDetectionWindow* Instance();
    // The instance if one is open, else null.
    static AdwareDetectionWindow* ExistingInstance();

    // Lists the groups, replacing what was shown. An empty list raises.
    void ShowDetectedAdware(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups);

    // Removes the ticked findings through the scanner, offers the restart a finding asked for,
    // and closes the window.
    void RemoveSelectedAdware();
    bool ItemsAreChecked() const;
    void UpdateRemoveButtonState();
    // The "FileClose" menu command: closes without removing anything.
    void FileClose();

    // The controls and the list of groups, for the windows' tests.
    QTableWidget* AdwareList() const { return ctlAdwareList; }
    QPushButton* SelectAllButton() const { return btnSelectAll; }
    QPushButton* DeselectAllButton() const { return btnDeselectAll; }
    QPushButton* CancelButton() const { return btnCancel; }
    QPushButton* RemoveButton() const { return btnRemove; }
    const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& AdwareDetections() const {
        return pAdwareDetections;
    }

protected:
    AdwareDetectionWindow();
    ~AdwareDetectionWindow() override;

    // A click on a cell of the list; every click is consumed here, so rows are never selected.
    void ctlAdwareList_CellClick(int row, int column);
    // True when the handler painted the cell's background itself.
    bool ctlAdwareList_CellBackgroundPaint(QPainter& painter, const QRect& cell, int row,
                                           int column);
    void btnSelectAll_Action();
    void btnDeselectAll_Action();
    void btnCancel_Action();

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPixmap ImportantPicture();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTableWidget* ctlAdwareList = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnDeselectAll = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnRemove = nullptr;

    std::vector<std::shared_ptr<CAdwareDetectionGroup>> pAdwareDetections;

private:
    friend class DetectionListDelegate;
    QObject* pListViewport = nullptr;
    QPixmap pImportantPicture;
    bool pImportantPictureLoaded = false;
    bool pRemoving = false;

    // The steps of RemoveSelectedAdware. The ticked findings in list order.
    std::vector<std::shared_ptr<CAdwareRemovalAction>> TickedFindings() const;
    // Asks whether to restart now, and starts the restart when the user agrees.
    void OfferRestart(CAdwareScanner& scanner, CLogger* logger);
};
