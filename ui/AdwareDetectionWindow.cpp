// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AdwareDetectionWindow.h"

#include "logging/MErrorLib.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "ui/DesktopActions.h"
#include "ui/DetectionListModel.h"
#include "ui/HandlerGuard.h"
#include "ui/ResourcePicture.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace {

constexpr int kTick = DetectionListModel::kTick;
constexpr int kName = DetectionListModel::kName;
constexpr int kWarning = DetectionListModel::kWarning;
constexpr int kRowHeight = 18;
// Select All, Deselect All, Cancel and Remove side by side with their margins and gaps.
constexpr int kMinimumWidth = 20 + 80 + 12 + 96 + 12 + 80 + 12 + 180 + 20;

} // namespace

// Paints the warning picture of column 2 and the separator under each family.
class DetectionListDelegate : public QStyledItemDelegate {
public:
    DetectionListDelegate(AdwareDetectionWindow* window)
        : QStyledItemDelegate(window), pWindow(window) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        const bool painted = pWindow->ctlAdwareList_CellBackgroundPaint(
            *painter, option.rect, index.row(), index.column());
        painter->restore();
        if (!painted) {
            if (index.column() == kTick && index.data(Qt::CheckStateRole).isValid()) {
                PaintCentredTick(painter, option, index);
            } else {
                QStyledItemDelegate::paint(painter, option, index);
            }
        }
        if (index.data(DetectionListModel::kSeparatorRole).toBool()) {
            painter->save();
            painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->restore();
        }
    }

private:
    // The tick stands in the middle of its column rather than against the window's edge.
    void PaintCentredTick(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
        QStyleOptionViewItem tick(option);
        initStyleOption(&tick, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &tick, painter, widget);
        QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &tick, widget);
        box.moveCenter(option.rect.center());
        tick.rect = box;
        tick.state &= ~QStyle::State_HasFocus;
        tick.state |= tick.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, widget);
    }

    AdwareDetectionWindow* pWindow;
};

AdwareDetectionWindow::AdwareDetectionWindow(DesktopActions& actions)
    : QWidget(nullptr, Qt::Window), pActions(actions) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Adware detected!"));
    resize(700, 550);
    // Narrow enough to tuck away, wide enough that the four buttons never overlap.
    setMinimumSize(kMinimumWidth, 200);

    Label1 = new QLabel(
        QStringLiteral("The following adware items were found. Unless otherwise noted, all items "
                       "should be removed. However, you are free to only remove the items that "
                       "you want to remove, or none at all."),
        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label2 =
        new QLabel(QStringLiteral("Be sure to back up your computer before proceeding!"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);

    pFindings = new DetectionListModel(this);
    ctlAdwareList = new QTableView(this);
    ctlAdwareList->setModel(pFindings);
    ctlAdwareList->setObjectName(QStringLiteral("ctlAdwareList"));
    ctlAdwareList->horizontalHeader()->hide();
    ctlAdwareList->verticalHeader()->hide();
    ctlAdwareList->verticalHeader()->setMinimumSectionSize(kRowHeight);
    ctlAdwareList->verticalHeader()->setDefaultSectionSize(kRowHeight);
    ctlAdwareList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ctlAdwareList->horizontalHeader()->setMinimumSectionSize(0);
    ctlAdwareList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ctlAdwareList->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
    ctlAdwareList->setColumnWidth(kTick, 50);
    ctlAdwareList->setColumnWidth(kWarning, 18);
    ctlAdwareList->setShowGrid(false);
    ctlAdwareList->setWordWrap(false);
    ctlAdwareList->setTextElideMode(Qt::ElideMiddle);
    ctlAdwareList->setSelectionMode(QAbstractItemView::NoSelection);
    ctlAdwareList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ctlAdwareList->setFocusPolicy(Qt::NoFocus);
    ctlAdwareList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ctlAdwareList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ctlAdwareList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ctlAdwareList->setItemDelegate(new DetectionListDelegate(this));
    pListViewport = ctlAdwareList->viewport();
    pListViewport->installEventFilter(this);

    auto makeButton = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    btnSelectAll = makeButton("btnSelectAll", QStringLiteral("Select All"));
    btnDeselectAll = makeButton("btnDeselectAll", QStringLiteral("Deselect All"));
    btnCancel = makeButton("btnCancel", QStringLiteral("Cancel"));
    btnRemove = makeButton("btnRemove", QStringLiteral("Remove Selected Adware"));

    connect(btnSelectAll, &QPushButton::clicked, this, &AdwareDetectionWindow::btnSelectAll_Action);
    connect(btnDeselectAll, &QPushButton::clicked, this,
            &AdwareDetectionWindow::btnDeselectAll_Action);
    connect(btnCancel, &QPushButton::clicked, this, &AdwareDetectionWindow::btnCancel_Action);
    connect(btnRemove, &QPushButton::clicked, this, [this] {
        HandlerGuard::Run(
            &pActions.UI(), QStringLiteral("AdwareDetectionWindow.RemoveSelectedAdware"),
            [this] { RemoveSelectedAdware(); }, QStringLiteral("Unknown error removing adware."));
    });

    // Close Window closes the window as Cancel does.
    auto* closeWindow = new QAction(QStringLiteral("Close Window"), this);
    closeWindow->setShortcut(QKeySequence::Close);
    closeWindow->setShortcutContext(Qt::WindowShortcut);
    connect(closeWindow, &QAction::triggered, this, &AdwareDetectionWindow::FileClose);
    addAction(closeWindow);
}

AdwareDetectionWindow::~AdwareDetectionWindow() = default;

void AdwareDetectionWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The texts follow the window's width, the introduction taking more lines when the window is
    // narrow; the list takes the height left between the texts and the buttons, which keep their
    // distance from the bottom edge, two at each side.
    const int textWidth = w - 32;
    const int introHeight = std::max(33, Label1->heightForWidth(textWidth));
    Label1->setGeometry(12, 14, textWidth, introHeight);
    Label2->setGeometry(12, Label1->y() + introHeight + 12, textWidth, 20);
    const int listTop = Label2->y() + 32;
    ctlAdwareList->setGeometry(0, listTop, w, std::max(0, h - listTop - 52));
    const int buttonsTop = h - 40;
    btnSelectAll->setGeometry(20, buttonsTop, 80, 20);
    btnDeselectAll->setGeometry(112, buttonsTop, 96, 20);
    btnCancel->setGeometry(w - 292, buttonsTop, 80, 20);
    btnRemove->setGeometry(w - 200, buttonsTop, 180, 20);
}

void AdwareDetectionWindow::ShowDetectedAdware(
    const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups) {
    pFindings->setRowCount(0);
    pAdwareDetections = groups;
    if (pAdwareDetections.empty()) {
        MErrorLib::MErrRaiseException(QStringLiteral("Unknown error displaying detected adware.") +
                                      Text::Gap() +
                                      QStringLiteral("AdwareDetectionWindow.ShowDetectedAdware"));
    }

    QFont boldFont = ctlAdwareList->font();
    boldFont.setBold(true);
    const bool anyDamagesFirefox = pFindings->Fill(pAdwareDetections, boldFont);
    ctlAdwareList->scrollToTop();
    raise();
    activateWindow();

    if (anyDamagesFirefox) {
        pActions.UI().ShowMessage(
            QStringLiteral("Firefox may have been modified!") + Text::Gap() +
            QStringLiteral("Some of the adware detected on your system is known to modify the "
                           "Firefox app. Your copy of Firefox may not have been damaged, but it "
                           "would be wise to delete it and re-download Firefox to be safe."));
    }
}

bool AdwareDetectionWindow::ItemsAreChecked() const {
    return pFindings->AnyTicked();
}

void AdwareDetectionWindow::UpdateRemoveButtonState() {
    btnRemove->setEnabled(ItemsAreChecked());
}

void AdwareDetectionWindow::ctlAdwareList_CellClick(int row, int column) {
    if (column != kTick || !pFindings->HasTick(row)) {
        return;
    }
    pFindings->ToggleTick(row);
    UpdateRemoveButtonState();
}

bool AdwareDetectionWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != pListViewport) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QModelIndex index = ctlAdwareList->indexAt(mouse->position().toPoint());
            if (index.isValid()) {
                ctlAdwareList_CellClick(index.row(), index.column());
            }
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

QPixmap AdwareDetectionWindow::ImportantPicture() {
    return ResourcePicture::Get(QStringLiteral("imgImportant.png"));
}

bool AdwareDetectionWindow::ctlAdwareList_CellBackgroundPaint(QPainter& painter, const QRect& cell,
                                                              int row, int column) {
    if (row >= pFindings->rowCount() || column != kWarning ||
        pFindings->WarningOf(row) == DetectionListModel::Warning::None) {
        return false;
    }
    const QPixmap picture = ImportantPicture();
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int side = cell.height() - 2;
        painter.drawPixmap(QRect(cell.x() + 1, cell.y() + 1, side, side), picture, picture.rect());
    }
    return true;
}

void AdwareDetectionWindow::btnSelectAll_Action() {
    pFindings->SetAllTicks(true);
    if (pFindings->rowCount() > 0) {
        btnRemove->setEnabled(true);
    }
}

void AdwareDetectionWindow::btnDeselectAll_Action() {
    pFindings->SetAllTicks(false);
    btnRemove->setEnabled(false);
}

void AdwareDetectionWindow::keyPressEvent(QKeyEvent* event) {
    // Escape is the Cancel button's key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btnCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AdwareDetectionWindow::btnCancel_Action() {
    close();
}

void AdwareDetectionWindow::FileClose() {
    close();
}

void AdwareDetectionWindow::closeEvent(QCloseEvent* event) {
    // A removal in progress finishes first; the window closes itself at its end.
    if (pRemoving) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void AdwareDetectionWindow::RemoveSelectedAdware() {
    if (pRemoving) {
        return;
    }
    pRemoving = true;
    // The ticked findings in list order, taken before any of them runs: removal shows dialogs
    // whose event loops must not change what is being removed.
    const std::vector<std::shared_ptr<CAdwareRemovalAction>> chosen = pFindings->TickedFindings();
    const bool removed = pActions.RemoveFindings(chosen);
    pRemoving = false;
    // A removal that could not start leaves the window open for a later try.
    if (removed) {
        close();
    }
}
