// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AdwareDetectionWindow.h"

#include "app/App.h"
#include "app/HandlerGuard.h"
#include "logging/CLogger.h"
#include "logging/MErrorLib.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/HomeLock.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "scanner/CAdwareScanner.h"
#include "scripts/HelperScripts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace {

QPointer<AdwareDetectionWindow> gInstance;

enum Column {
    kTick = 0,
    kName = 1,
    kWarning = 2,
    kGroupIndex = 3,
    kItemIndex = 4,
    kWarningKind = 5
};
constexpr int kColumnCount = 6;
constexpr int kRowHeight = 18;
// Select All, Deselect All, Cancel and Remove side by side with their margins and gaps.
constexpr int kMinimumWidth = 20 + 80 + 12 + 96 + 12 + 80 + 12 + 180 + 20;
// Marks the cells (columns 0 to 2) of the last finding of a family, which carry the separator.
constexpr int kSeparatorRole = Qt::UserRole + 1;

const char* const kPlace = "AdwareDetectionWindow.RemoveSelectedAdware";

const QString kFirefoxTooltip = QStringLiteral(
    "This adware is known to modify Firefox! Firefox should be deleted and reinstalled.");
const QString kOptionalTooltip = QStringLiteral(
    "This file is legitimate, but may have been modified by the adware. It can be deleted, but "
    "some browser settings may be lost.");

// The standard message box, through the application's user interface when there is an
// application object, and as a plain Qt message box otherwise (a window used on its own).
void ShowNotice(QWidget* parent, const QString& text) {
    if (App* app = App::Instance()) {
        app->UI().ShowMessage(text);
        return;
    }
    QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

bool AskYesNoDefaultNo(QWidget* parent, const QString& text) {
    if (App* app = App::Instance()) {
        return app->UI().AskYesNo(text, DefaultAnswer::No);
    }
    return QMessageBox::question(parent, QCoreApplication::applicationName(), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QTableWidgetItem* Cell(const QString& text = QString()) {
    auto* item = new QTableWidgetItem(text);
    // The window decides every change of a tick; the list itself edits and selects nothing.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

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
        if (index.data(kSeparatorRole).toBool()) {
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

AdwareDetectionWindow* AdwareDetectionWindow::Instance() {
    if (!gInstance) {
        gInstance = new AdwareDetectionWindow;
        gInstance->show();
    }
    return gInstance;
}

AdwareDetectionWindow* AdwareDetectionWindow::ExistingInstance() {
    return gInstance;
}

AdwareDetectionWindow::AdwareDetectionWindow() : QWidget(nullptr, Qt::Window) {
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

    ctlAdwareList = new QTableWidget(0, kColumnCount, this);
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
    for (int column : {kGroupIndex, kItemIndex, kWarningKind}) {
        ctlAdwareList->setColumnWidth(column, 0);
        ctlAdwareList->setColumnHidden(column, true);
    }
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
            QStringLiteral("AdwareDetectionWindow.RemoveSelectedAdware"),
            [this] { RemoveSelectedAdware(); }, QStringLiteral("Unknown error removing adware."));
    });

    // Close Window closes the window as Cancel does.
    auto* closeWindow = new QAction(QStringLiteral("Close Window"), this);
    closeWindow->setShortcut(QKeySequence::Close);
    closeWindow->setShortcutContext(Qt::WindowShortcut);
    connect(closeWindow, &QAction::triggered, this, &AdwareDetectionWindow::FileClose);
    addAction(closeWindow);
}

AdwareDetectionWindow::~AdwareDetectionWindow() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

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

namespace {
// Optional findings start unticked, and so does a finding to review: its content test could not
// read all it had to, so it is the user's to pick.
Qt::CheckState InitialTick(const CAdwareRemovalAction& action) {
    return action.IsOptional() || action.NeedsReview() ? Qt::Unchecked : Qt::Checked;
}
} // namespace

void AdwareDetectionWindow::ShowDetectedAdware(
    const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups) {
    ctlAdwareList->setRowCount(0);
    pAdwareDetections = groups;
    if (pAdwareDetections.empty()) {
        MErrorLib::MErrRaiseException(QStringLiteral("Unknown error displaying detected adware.") +
                                      Text::Gap() +
                                      QStringLiteral("AdwareDetectionWindow.ShowDetectedAdware"));
    }

    QFont boldFont = ctlAdwareList->font();
    boldFont.setBold(true);
    bool anyDamagesFirefox = false;
    for (int groupIndex = 0; groupIndex < static_cast<int>(pAdwareDetections.size());
         ++groupIndex) {
        const std::shared_ptr<CAdwareDetectionGroup>& group = pAdwareDetections[groupIndex];
        if (!group) {
            continue;
        }
        const QString groupText = QString::number(groupIndex);

        int row = ctlAdwareList->rowCount();
        ctlAdwareList->insertRow(row);
        auto* name = Cell(group->AdwareName());
        name->setFont(boldFont);
        auto* warning = Cell();
        if (group->DamagesFirefox()) {
            anyDamagesFirefox = true;
            name->setToolTip(kFirefoxTooltip);
            warning->setToolTip(kFirefoxTooltip);
        }
        ctlAdwareList->setItem(row, kTick, Cell());
        ctlAdwareList->setItem(row, kName, name);
        ctlAdwareList->setItem(row, kWarning, warning);
        ctlAdwareList->setItem(row, kGroupIndex, Cell(groupText));
        ctlAdwareList->setItem(row, kItemIndex, Cell(QStringLiteral("-1")));
        ctlAdwareList->setItem(row, kWarningKind,
                               Cell(group->DamagesFirefox() ? QStringLiteral("1") : QString()));

        for (int itemIndex = 0; itemIndex < group->AdwareCount(); ++itemIndex) {
            const std::shared_ptr<CAdwareRemovalAction> action = group->Adware(itemIndex);
            if (!action) {
                continue;
            }
            row = ctlAdwareList->rowCount();
            ctlAdwareList->insertRow(row);
            auto* tick = Cell();
            tick->setCheckState(InitialTick(*action));
            // One row, one line, whatever a file name holds.
            const QString description = Text::EscapeControls(action->Description());
            auto* text = Cell(description);
            text->setToolTip(description);
            auto* itemWarning = Cell();
            if (action->IsOptional()) {
                itemWarning->setToolTip(kOptionalTooltip);
            }
            ctlAdwareList->setItem(row, kTick, tick);
            ctlAdwareList->setItem(row, kName, text);
            ctlAdwareList->setItem(row, kWarning, itemWarning);
            ctlAdwareList->setItem(row, kGroupIndex, Cell(groupText));
            ctlAdwareList->setItem(row, kItemIndex, Cell(QString::number(itemIndex)));
            ctlAdwareList->setItem(row, kWarningKind,
                                   Cell(action->IsOptional() ? QStringLiteral("2") : QString()));
        }
        // A line under the family's last finding separates it from the next family.
        for (int column : {kTick, kName, kWarning}) {
            ctlAdwareList->item(ctlAdwareList->rowCount() - 1, column)
                ->setData(kSeparatorRole, true);
        }
    }
    ctlAdwareList->scrollToTop();
    raise();
    activateWindow();

    if (anyDamagesFirefox) {
        ShowNotice(this, QStringLiteral("Firefox may have been modified!") + Text::Gap() +
                             QStringLiteral("Some of the adware detected on your system is known "
                                            "to modify the Firefox app. Your copy of Firefox may "
                                            "not have been damaged, but it would be wise to "
                                            "delete it and re-download Firefox to be safe."));
    }
}

bool AdwareDetectionWindow::ItemsAreChecked() const {
    for (int row = 0; row < ctlAdwareList->rowCount(); ++row) {
        const QTableWidgetItem* tick = ctlAdwareList->item(row, kTick);
        if (tick && tick->data(Qt::CheckStateRole).isValid() && tick->checkState() == Qt::Checked) {
            return true;
        }
    }
    return false;
}

void AdwareDetectionWindow::UpdateRemoveButtonState() {
    btnRemove->setEnabled(ItemsAreChecked());
}

void AdwareDetectionWindow::ctlAdwareList_CellClick(int row, int column) {
    if (column != kTick) {
        return;
    }
    QTableWidgetItem* tick = ctlAdwareList->item(row, kTick);
    if (!tick || !tick->data(Qt::CheckStateRole).isValid()) {
        return;
    }
    tick->setCheckState(tick->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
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
    if (!pImportantPictureLoaded) {
        pImportantPictureLoaded = true;
        const QString resources =
            App::Instance()
                ? App::Instance()->Folders().resources.NativePath()
                : QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources");
        pImportantPicture.load(resources + QStringLiteral("/imgImportant.png"));
    }
    return pImportantPicture;
}

bool AdwareDetectionWindow::ctlAdwareList_CellBackgroundPaint(QPainter& painter, const QRect& cell,
                                                              int row, int column) {
    if (row >= ctlAdwareList->rowCount()) {
        return false;
    }
    if (column != kWarning) {
        return false;
    }
    const QTableWidgetItem* kind = ctlAdwareList->item(row, kWarningKind);
    if (!kind || Text::ToInt32(kind->text()) <= 0) {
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
    for (int row = 0; row < ctlAdwareList->rowCount(); ++row) {
        QTableWidgetItem* tick = ctlAdwareList->item(row, kTick);
        if (tick && tick->data(Qt::CheckStateRole).isValid()) {
            tick->setCheckState(Qt::Checked);
        }
    }
    if (ctlAdwareList->rowCount() > 0) {
        btnRemove->setEnabled(true);
    }
}

void AdwareDetectionWindow::btnDeselectAll_Action() {
    for (int row = 0; row < ctlAdwareList->rowCount(); ++row) {
        QTableWidgetItem* tick = ctlAdwareList->item(row, kTick);
        if (tick && tick->data(Qt::CheckStateRole).isValid()) {
            tick->setCheckState(Qt::Unchecked);
        }
    }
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
    if (event->isAccepted() && gInstance == this) {
        // From now on a new scan gets a new window, even before this one is deleted.
        gInstance = nullptr;
    }
}

std::vector<std::shared_ptr<CAdwareRemovalAction>> AdwareDetectionWindow::TickedFindings() const {
    std::vector<std::shared_ptr<CAdwareRemovalAction>> chosen;
    for (int row = 0; row < ctlAdwareList->rowCount(); ++row) {
        const QTableWidgetItem* tick = ctlAdwareList->item(row, kTick);
        if (!tick || !tick->data(Qt::CheckStateRole).isValid() ||
            tick->checkState() != Qt::Checked) {
            continue;
        }
        const int groupIndex = Text::ToInt32(ctlAdwareList->item(row, kGroupIndex)->text());
        const int itemIndex = Text::ToInt32(ctlAdwareList->item(row, kItemIndex)->text());
        if (groupIndex >= 0 && groupIndex < static_cast<int>(pAdwareDetections.size()) &&
            pAdwareDetections[groupIndex]) {
            chosen.push_back(pAdwareDetections[groupIndex]->Adware(itemIndex));
        }
    }
    return chosen;
}

void AdwareDetectionWindow::OfferRestart(CAdwareScanner& scanner, CLogger* logger) {
    const bool restart = AskYesNoDefaultNo(
        this, QStringLiteral("Some items that were removed require a restart.") + Text::Gap() +
                  QStringLiteral("Do you want to restart your computer now?"));
    auto log = [&](const QString& line) {
        if (!logger) {
            return;
        }
        const int code = logger->Log(line);
        if (code != 0) {
            Console::Write(QStringLiteral("Error (%1) writing to log in %2")
                               .arg(QString::number(code), QLatin1String(kPlace)));
        }
    };
    if (restart) {
        log(QStringLiteral("===== Attempting restart ====="));
        try {
            scanner.Scripts().RestartComputer();
        } catch (const std::exception& error) {
            // The restart could not be started: say so rather than end the program.
            Console::Write(RuntimeExceptionExtensions::ErrorLine(error, QLatin1String(kPlace)));
            ShowNotice(this, RuntimeExceptionExtensions::Message(error));
        }
    } else {
        log(QStringLiteral("===== User declined restart ====="));
    }
    if (logger) {
        logger->StopLogging();
    }
}

void AdwareDetectionWindow::RemoveSelectedAdware() {
    if (pRemoving) {
        return;
    }
    CAdwareScanner* scanner = App::Instance() ? App::Instance()->GetScanner() : nullptr;
    if (!scanner) {
        Console::Write(QStringLiteral("Error in %1 : scanner = nil").arg(QLatin1String(kPlace)));
        ShowNotice(this, QStringLiteral("Unknown error in %1").arg(QLatin1String(kPlace)) +
                             Text::Gap() +
                             QStringLiteral("Adware could not be removed due to an unexpected "
                                            "internal error."));
        return;
    }
    CLogger* logger = scanner->Logger();
    if (!logger) {
        Console::Write(QStringLiteral("Error in %1 : logger = nil").arg(QLatin1String(kPlace)));
    }

    // One removal at a time in a home, whichever Purgewell runs it; the window stays open for a
    // later try when another one keeps working.
    HomeLock lock(scanner->Folders().ApplicationFolder());
    if (lock.Acquire(HomeLock::kDefaultTimeoutSeconds, PumpEvents) == HomeLock::Outcome::Busy) {
        ShowNotice(this, lock.BusyText());
        return;
    }

    pRemoving = true;
    // The ticked findings in list order, taken before any of them runs: removal shows dialogs
    // whose event loops must not change what is being removed.
    const std::vector<std::shared_ptr<CAdwareRemovalAction>> chosen = TickedFindings();

    const RemovalResult result = scanner->Removal().Run(chosen);
    if (!result.error.isEmpty()) {
        ShowNotice(this, result.error);
    }

    if (result.restartNeeded) {
        OfferRestart(*scanner, logger);
    }

    pRemoving = false;
    close();
}
