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
#include "ui/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace {

constexpr int kTick = DetectionListModel::kTick;
constexpr int kName = DetectionListModel::kName;
constexpr int kWarning = DetectionListModel::kWarning;
// Height in pixels of a one-line row. The warning column's width and the legend icon (16 px, two
// less) are sized from it.
constexpr int kRowHeight = 18;

} // namespace

// Paints the warning picture of column 2 and the separator under each family.
class DetectionListDelegate : public QStyledItemDelegate {
public:
    // Parented to the window, so it is deleted with it. pWindow is used only to ask the window to
    // paint warning cells.
    DetectionListDelegate(AdwareDetectionWindow* window)
        : QStyledItemDelegate(window), pWindow(window) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The window's painter sets render hints; save and restore keep them from leaking into the
        // default painting below.
        painter->save();
        const bool painted = pWindow->ctlAdwareList_CellBackgroundPaint(
            *painter, option.rect, index.row(), index.column());
        painter->restore();
        // A cell the window did not paint falls to one of three painters. Tick cells that carry a
        // check state get a centred tick, rows with a place line get two lines, and anything else
        // gets the default look.
        if (!painted) {
            if (index.column() == kTick && index.data(Qt::CheckStateRole).isValid()) {
                PaintCentredTick(painter, option, index);
            } else if (index.data(DetectionListModel::kPlaceRole).isValid()) {
                PaintNameAndPlace(painter, option, index);
            } else {
                QStyledItemDelegate::paint(painter, option, index);
            }
        }
        // Drawn after the cell, whichever painter ran, so a family's separator shows even under a
        // warning picture.
        if (index.data(DetectionListModel::kSeparatorRole).toBool()) {
            painter->save();
            painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->restore();
        }
    }

private:
    // An extension's name, browser and profile, with its place below in the quieter colour; the
    // place loses its middle, and only as much of it as the cell lacks.
    void PaintNameAndPlace(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
        QStyleOptionViewItem cell(option);
        // Fills the copy's text, font, palette and state from the model, so the panel and text
        // below match the row.
        initStyleOption(&cell, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
        // The same inset as the plain rows' text, so every row's text starts in one column.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                               .adjusted(margin, 0, -margin, 0);
        const QFontMetrics metrics(cell.font);
        // The text rectangle is split in half; the second line takes any odd pixel. For example,
        // 41 px gives a 20 px name line and a 21 px place line.
        const int lineHeight = text.height() / 2;
        const QRect first(text.left(), text.top(), text.width(), lineHeight);
        const QRect second(text.left(), text.top() + lineHeight, text.width(),
                           text.height() - lineHeight);
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(QPalette::Text));
        // The name is cut at its end. The place, a path, is cut in its middle so its start and end
        // both stay readable.
        painter->drawText(first, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(cell.text, Qt::ElideRight, first.width()));
        painter->setPen(cell.palette.color(QPalette::PlaceholderText));
        const QString place = index.data(DetectionListModel::kPlaceRole).toString();
        painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(place, Qt::ElideMiddle, second.width()));
        painter->restore();
    }

    // The tick stands in the middle of its column rather than against the window's edge.
    void PaintCentredTick(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
        QStyleOptionViewItem tick(option);
        initStyleOption(&tick, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &tick, painter, widget);
        QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &tick, widget);
        // The indicator keeps the style's size but is moved to the cell's centre rather than the
        // style's left edge.
        box.moveCenter(option.rect.center());
        tick.rect = box;
        const bool focused = (tick.state & QStyle::State_HasFocus) != 0;
        // Focus is taken off the indicator's own state, so the style draws no focus of its own;
        // the frame below marks it instead. The indicator primitive reads On or Off from state, so
        // the check state is copied there.
        tick.state &= ~QStyle::State_HasFocus;
        tick.state |= tick.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, widget);
        // The keyboard's place in the list: a focus frame around the tick it would turn.
        if (focused) {
            QStyleOptionFocusRect frame;
            // Copies the shared option fields (palette, state, direction) through the base-class
            // assignment, then widens the frame 2 px around the box.
            frame.QStyleOption::operator=(tick);
            frame.rect = box.adjusted(-2, -2, 2, 2);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, widget);
        }
    }

    AdwareDetectionWindow* pWindow;
};

AdwareDetectionWindow::AdwareDetectionWindow(DesktopActions& actions)
    : QWidget(nullptr, Qt::Window), pActions(actions) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Adware detected!"));
    setObjectName(QStringLiteral("AdwareDetectionWindow"));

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

    // The model holds the findings and their ticks; the view only shows them.
    pFindings = new DetectionListModel(this);
    ctlAdwareList = new QTableView(this);
    ctlAdwareList->setModel(pFindings);
    ctlAdwareList->setObjectName(QStringLiteral("ctlAdwareList"));
    ctlAdwareList->horizontalHeader()->hide();
    ctlAdwareList->verticalHeader()->hide();
    ctlAdwareList->verticalHeader()->setMinimumSectionSize(kRowHeight);
    ctlAdwareList->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Every row starts at kRowHeight. FitRowHeights later enlarges the rows that have a place
    // line.
    ctlAdwareList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Zero minimum lets the warning column be 18 px wide. All columns are fixed except the name
    // column, which takes the remaining width.
    ctlAdwareList->horizontalHeader()->setMinimumSectionSize(0);
    ctlAdwareList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ctlAdwareList->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
    ctlAdwareList->setColumnWidth(kTick, 50);
    ctlAdwareList->setColumnWidth(kWarning, 18);
    ctlAdwareList->setShowGrid(false);
    ctlAdwareList->setWordWrap(false);
    ctlAdwareList->setTextElideMode(Qt::ElideMiddle);
    // Without selection or editing, ticks change only through ctlAdwareList_CellClick, which the
    // event filter calls.
    ctlAdwareList->setSelectionMode(QAbstractItemView::NoSelection);
    ctlAdwareList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The keyboard reaches every tick: Tab and Shift+Tab step through them inside the list, Space
    // turns the one in focus (see ListKey).
    ctlAdwareList->setFocusPolicy(Qt::StrongFocus);
    // When ListKey lets a Tab through, the view then moves focus out of the list instead of to a
    // neighbouring cell.
    ctlAdwareList->setTabKeyNavigation(false);
    ctlAdwareList->setAccessibleName(QStringLiteral("Adware found"));
    // Key and focus events arrive on the view itself; mouse events arrive on its viewport,
    // filtered below.
    ctlAdwareList->installEventFilter(this);
    // An always-present scroll bar keeps the viewport's width the same however many rows are
    // filled in.
    ctlAdwareList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ctlAdwareList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ctlAdwareList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ctlAdwareList->setItemDelegate(new DetectionListDelegate(this));
    pListViewport = ctlAdwareList->viewport();
    pListViewport->installEventFilter(this);

    // What the warning icon of a row means, said in the window rather than only in a tooltip;
    // shown when a row has one.
    pLegend = new QWidget(this);
    pLegend->setObjectName(QStringLiteral("legend"));
    auto* legendIcon = new QLabel(pLegend);
    legendIcon->setObjectName(QStringLiteral("legendIcon"));
    // 16 px, the same size the warning cells draw the picture at in an 18 px row.
    legendIcon->setPixmap(ImportantPicture().scaled(kRowHeight - 2, kRowHeight - 2,
                                                    Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation));
    legendIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pLegendText = new QLabel(pLegend);
    pLegendText->setObjectName(QStringLiteral("legendText"));
    pLegendText->setWordWrap(true);
    pLegendText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* legendRow = new QHBoxLayout(pLegend);
    legendRow->setContentsMargins(20, 8, 20, 0);
    legendRow->setSpacing(6);
    legendRow->addWidget(legendIcon, 0, Qt::AlignTop);
    legendRow->addWidget(pLegendText, 1);
    // Hidden until ShowLegend finds a row with a warning.
    pLegend->hide();

    auto makeButton = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    btnSelectAll = makeButton("btnSelectAll", QStringLiteral("Select All"));
    btnDeselectAll = makeButton("btnDeselectAll", QStringLiteral("Deselect All"));
    btnCancel = makeButton("btnCancel", QStringLiteral("Cancel"));
    btnRemove = makeButton("btnRemove", QStringLiteral("Remove Selected Adware"));
    for (QPushButton* button : {btnSelectAll, btnDeselectAll, btnCancel, btnRemove}) {
        // Screen readers get the visible captions as names.
        button->setAccessibleName(button->text());
    }
    Label1->setAccessibleName(Label1->text());
    Label2->setAccessibleName(Label2->text());

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 12, 20, 20);
    buttons->setSpacing(12);
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnDeselectAll);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnRemove);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(12, 14, 20, 12);
    texts->setSpacing(12);
    texts->addWidget(Label1);
    texts->addWidget(Label2);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(texts);
    column->addWidget(ctlAdwareList, 1);
    column->addWidget(pLegend);
    column->addLayout(buttons);
    // The list first, then the buttons as they stand from left to right.
    setTabOrder(ctlAdwareList, btnSelectAll);
    setTabOrder(btnSelectAll, btnDeselectAll);
    setTabOrder(btnDeselectAll, btnCancel);
    setTabOrder(btnCancel, btnRemove);
    // Horizontal room of the texts layout that Label1 cannot use: 12 + 20 = 32 px.
    pIntroMargins = texts->contentsMargins().left() + texts->contentsMargins().right();
    // Reads the layout's size hints, so it must come after the layout is built.
    KeepRoomForWrappedTexts();
    WindowFit::OpenAt(this, QSize(700, 550));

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
    // Goes through close(), so closeEvent can hold the window open during a removal, as it does
    // for Cancel.
    connect(closeWindow, &QAction::triggered, this, &AdwareDetectionWindow::FileClose);
    addAction(closeWindow);
}

AdwareDetectionWindow::~AdwareDetectionWindow() = default;

void AdwareDetectionWindow::KeepRoomForWrappedTexts() {
    // At its narrowest the introduction (and the legend) wrap onto more lines; the window keeps
    // room for them.
    setMinimumSize(0, 0);
    // Label1's one-line hint height is swapped for its height when wrapped at the window's
    // narrowest width minus the margins. For example, a 500 px minimum gives Label1 468 px; if
    // that needs 48 px instead of 16, the minimum height grows by 32.
    const int narrowest = minimumSizeHint().width();
    int height = minimumSizeHint().height() - Label1->minimumSizeHint().height() +
                 Label1->heightForWidth(narrowest - pIntroMargins);
    if (!pLegend->isHidden()) {
        // The legend text's width is the narrowest width less the legend's non-text room: its
        // margins, icon and spacing.
        const int legendTextWidth = narrowest - (pLegend->minimumSizeHint().width() -
                                                 pLegendText->minimumSizeHint().width());
        height += pLegendText->heightForWidth(legendTextWidth) -
                  pLegendText->minimumSizeHint().height();
    }
    setMinimumSize(narrowest, height);
}

void AdwareDetectionWindow::ShowLegend() {
    QStringList meanings;
    if (pFindings->Shows(DetectionListModel::Warning::DamagesFirefox)) {
        meanings << QStringLiteral("Beside a family: this adware is known to modify Firefox.");
    }
    if (pFindings->Shows(DetectionListModel::Warning::Optional)) {
        meanings << QStringLiteral("Beside an item: a legitimate file the adware may have "
                                   "modified; removing it is optional.");
    }
    // The meanings are joined into one paragraph. None leaves the legend hidden, and the minimum
    // size is recomputed because the legend's visibility changes the height needed.
    pLegendText->setText(meanings.join(u' '));
    pLegendText->setAccessibleName(pLegendText->text());
    pLegend->setHidden(meanings.isEmpty());
    KeepRoomForWrappedTexts();
}

void AdwareDetectionWindow::FitRowHeights() {
    // An extension's row holds two lines: its name, then its place.
    const int twoLines = std::max(2 * kRowHeight, 2 * ctlAdwareList->fontMetrics().height() + 4);
    for (int row = 0; row < pFindings->rowCount(); ++row) {
        ctlAdwareList->setRowHeight(row, pFindings->HasPlaceLine(row) ? twoLines : kRowHeight);
    }
}

void AdwareDetectionWindow::ShowDetectedAdware(
    const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups) {
    // Clears the old rows first, so an empty input leaves an empty list when the error is raised
    // below.
    pFindings->setRowCount(0);
    pAdwareDetections = groups;
    if (pAdwareDetections.empty()) {
        MErrorLib::MErrRaiseException(QStringLiteral("Unknown error displaying detected adware.") +
                                      Text::Gap() +
                                      QStringLiteral("AdwareDetectionWindow.ShowDetectedAdware"));
    }

    QFont boldFont = ctlAdwareList->font();
    boldFont.setBold(true);
    // Fill returns whether any family is marked as modifying Firefox. Row heights and the legend
    // are set after it, because both read the rows it creates.
    const bool anyDamagesFirefox = pFindings->Fill(pAdwareDetections, boldFont);
    FitRowHeights();
    ShowLegend();
    ctlAdwareList->scrollToTop();
    raise();
    activateWindow();

    // The notice is shown after the list is ready and raised. It can take the activation away, so
    // raise, activation and focus are set again after it.
    if (anyDamagesFirefox) {
        pActions.UI().ShowMessage(
            QStringLiteral("Firefox may have been modified!") + Text::Gap() +
            QStringLiteral("Some of the adware detected on your system is known to modify the "
                           "Firefox app. Your copy of Firefox may not have been damaged, but it "
                           "would be wise to delete it and re-download Firefox to be safe."));
        // The notice over, the keyboard is back at the findings rather than the main window.
        raise();
        activateWindow();
        ctlAdwareList->setFocus(Qt::OtherFocusReason);
    }
}

bool AdwareDetectionWindow::ItemsAreChecked() const {
    return pFindings->AnyTicked();
}

// Remove is enabled only while at least one row is ticked.
void AdwareDetectionWindow::UpdateRemoveButtonState() {
    btnRemove->setEnabled(ItemsAreChecked());
}

void AdwareDetectionWindow::ctlAdwareList_CellClick(int row, int column) {
    // Only the tick column of a row that has a tick responds; clicks elsewhere change nothing.
    if (column != kTick || !pFindings->HasTick(row)) {
        return;
    }
    pFindings->ToggleTick(row);
    UpdateRemoveButtonState();
}

// Walks from the row after from (or before it, with step -1) to the first row with a tick; -1
// means none. Passing -1 with step 1 starts at row 0, and rowCount with step -1 starts at the last
// row.
int AdwareDetectionWindow::NextTickRow(int from, int step) const {
    for (int row = from + step; row >= 0 && row < pFindings->rowCount(); row += step) {
        if (pFindings->HasTick(row)) {
            return row;
        }
    }
    return -1;
}

void AdwareDetectionWindow::FocusTick(int row) {
    const QModelIndex index = pFindings->index(row, kTick);
    // Making the tick cell current lets the delegate draw its focus frame around that tick while
    // the list has focus.
    ctlAdwareList->setCurrentIndex(index);
    ctlAdwareList->scrollTo(index);
}

// Returns true when the key was handled here, so the filter swallows it; false lets the view and
// focus chain act. The keypad modifier is ignored, so keypad keys behave as the main ones.
bool AdwareDetectionWindow::ListKey(QKeyEvent* key) {
    const int current = ctlAdwareList->currentIndex().isValid()
                            ? ctlAdwareList->currentIndex().row()
                            : -1;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Space && modifiers == Qt::NoModifier) {
        if (pFindings->HasTick(current)) {
            ctlAdwareList_CellClick(current, kTick);
        }
        // Space is consumed even on a row without a tick, so the view never acts on it.
        return true;
    }
    int step = 0;
    if (key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        step = 1;
    } else if (key->key() == Qt::Key_Backtab ||
               (key->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier)) {
        step = -1;
    } else if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
        const int row = NextTickRow(current, key->key() == Qt::Key_Down ? 1 : -1);
        if (row >= 0) {
            FocusTick(row);
        }
        // Up and Down are always consumed; at the first or last tick, focus stays where it is.
        return true;
    }
    if (step == 0) {
        return false;
    }
    // Past the last tick (or before the first) Tab leaves the list as it leaves any control.
    const int row = NextTickRow(current, step);
    if (row < 0) {
        return false;
    }
    FocusTick(row);
    return true;
}

void AdwareDetectionWindow::ListFocusIn(Qt::FocusReason reason) {
    // Entered backwards, the list starts from its last tick; otherwise from its first.
    const bool backwards = reason == Qt::BacktabFocusReason;
    const int row = NextTickRow(backwards ? pFindings->rowCount() : -1, backwards ? -1 : 1);
    const QModelIndex current = ctlAdwareList->currentIndex();
    // Tab or Shift+Tab entry always moves to the first or last tick. Other entries, such as a
    // click or window activation, keep a current row that has a tick.
    if (row >= 0 && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     !current.isValid() || !pFindings->HasTick(current.row()))) {
        FocusTick(row);
    }
}

bool AdwareDetectionWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ctlAdwareList) {
        if (event->type() == QEvent::KeyPress && ListKey(static_cast<QKeyEvent*>(event))) {
            return true;
        }
        if (event->type() == QEvent::FocusIn) {
            ListFocusIn(static_cast<QFocusEvent*>(event)->reason());
        }
        // Focus-in is still passed on after ListFocusIn, so the view updates its own focus state.
        return QWidget::eventFilter(watched, event);
    }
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
        // Every mouse press, release, double click and move on the viewport is swallowed. The view
        // therefore never changes ticks, the current cell or scrolling on its own, and a left
        // click toggles only through ctlAdwareList_CellClick.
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
    // Looked up on each call, once per painted warning cell.
    return ResourcePicture::Get(QStringLiteral("imgImportant.png"));
}

bool AdwareDetectionWindow::ctlAdwareList_CellBackgroundPaint(QPainter& painter, const QRect& cell,
                                                              int row, int column) {
    // Returns false for rows past the end, other columns and rows without a warning, leaving those
    // cells to the delegate.
    if (row >= pFindings->rowCount() || column != kWarning ||
        pFindings->WarningOf(row) == DetectionListModel::Warning::None) {
        return false;
    }
    const QPixmap picture = ImportantPicture();
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A square 1 px inside the cell. An 18 px row gives a 16 px picture; a 36 px two-line row
        // gives 34 px. With a null picture it still returns true, so the cell stays blank.
        const int side = cell.height() - 2;
        painter.drawPixmap(QRect(cell.x() + 1, cell.y() + 1, side, side), picture, picture.rect());
    }
    return true;
}

void AdwareDetectionWindow::btnSelectAll_Action() {
    // Remove is enabled whenever the list has rows; an empty list leaves the button as it was.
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
    // Return presses the button in focus; it never removes anything unless Remove has the focus.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Plain or keypad Enter clicks the focused button only if it is enabled. Otherwise the key
    // goes to QWidget, as do keys with other modifiers.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled()) {
            button->click();
            return;
        }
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
    // Guards against a second run started from an event loop inside the first removal.
    if (pRemoving) {
        return;
    }
    pRemoving = true;
    // The ticked findings in list order, taken before any of them runs: removal shows dialogs
    // whose event loops must not change what is being removed.
    const std::vector<std::shared_ptr<CAdwareRemovalAction>> chosen = pFindings->TickedFindings();
    const bool removed = pActions.RemoveFindings(chosen);
    // Cleared before close(); otherwise closeEvent would ignore the close.
    pRemoving = false;
    // A removal that could not start leaves the window open for a later try.
    if (removed) {
        close();
    }
}
