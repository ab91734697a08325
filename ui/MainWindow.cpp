// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindow.h"

#include "config/AppConfig.h"
#include "logging/RuntimeException.h"
#include "platform/AppVersion.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "ui/CButtonLink.h"
#include "ui/DesktopActions.h"
#include "ui/HandlerGuard.h"
#include "ui/MainMenuBar.h"
#include "ui/ResourcePicture.h"
#include "ui/WindowFit.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QToolButton>

namespace {
// The size at which the three large buttons show their pictures.
constexpr int kButtonIconSize = 48;

// A drawing area that paints one picture scaled into the whole of itself.
class PictureCanvas : public QWidget {
public:
    // The picture is loaded once, when the widget is made. A fixed size policy together with
    // sizeHint makes layouts give the widget exactly pSize.
    PictureCanvas(const QString& pictureName, QSize size, QWidget* parent)
        : QWidget(parent), pPicture(ResourcePicture::Get(pictureName)), pSize(size) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return pSize; }

protected:
    // A null picture leaves the area blank. Otherwise the whole pixmap is stretched into rect(),
    // its aspect ratio not kept, with smooth filtering.
    void paintEvent(QPaintEvent*) override {
        if (pPicture.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), pPicture, pPicture.rect());
    }

private:
    QPixmap pPicture;
    QSize pSize;
};

QIcon ButtonIcon(const QString& pictureName) {
    // The same picture in every state, so that a disabled button shows the picture drawn for it
    // rather than a greyed copy of the enabled one.
    const QPixmap picture = ResourcePicture::Get(pictureName);
    QIcon icon;
    icon.addPixmap(picture, QIcon::Normal);
    icon.addPixmap(picture, QIcon::Disabled);
    icon.addPixmap(picture, QIcon::Active);
    return icon;
}

// An icon-only tool button with a 48×48 icon; the pointing-hand cursor marks it as clickable.
QToolButton* BevelButton(const QString& name, const QString& pictureName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(ButtonIcon(pictureName));
    button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Bold labels are section titles and stay on one line, while other labels wrap; plain text keeps
// characters such as "<" from being read as markup.
QLabel* Label(const QString& name, const QString& text, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(!bold);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// A group box without a caption holding a button, a bold title and an explanation.
struct Section {
    QToolButton* button;
    QLabel* title;
    QLabel* text;
};

// The group box is made without a parent and is reparented by column->addWidget. The button sits
// at the top left, the text column takes the spare width (stretch 1), and its trailing stretch
// holds the title and explanation at the top.
Section AddSection(QVBoxLayout* column, const QString& boxName, const QString& buttonName,
                   const QString& pictureName, const QString& titleName, const QString& title,
                   const QString& textName, const QString& text) {
    auto* box = new QGroupBox;
    box->setObjectName(boxName);
    Section section;
    section.button = BevelButton(buttonName, pictureName, box);
    section.button->setMinimumSize(64, 64);
    section.title = Label(titleName, title, box, true);
    section.text = Label(textName, text, box);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(section.title);
    texts->addWidget(section.text);
    texts->addStretch();
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(20, 20, 20, 16);
    row->setSpacing(12);
    row->addWidget(section.button, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    column->addWidget(box);
    return section;
}
} // namespace

// With CustomizeWindowHint, only the hints listed appear: title, system menu, minimize and close,
// with no maximize button.
MainWindow::MainWindow(DesktopActions& actions, MainMenuBar* menuBar)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      pActions(actions), pMenuBar(menuBar) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Purgewell"));
    setWindowIcon(QIcon(ResourcePicture::AppIcon()));
    // QMainWindow takes ownership of the menu bar passed to setMenuBar.
    setMenuBar(menuBar);

    // The content scrolls where the screen is too small for it (a large screen scale), so the menu
    // bar and every button stay on the screen.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("MainWindowContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(12);
    setCentralWidget(WindowFit::Scrolling(content, this));

    auto* iconCanvas =
        new PictureCanvas(QStringLiteral("icon256.png"), QSize(128, 128), content);
    iconCanvas->setObjectName(QStringLiteral("iconCanvas"));
    auto* appNameCanvas =
        new PictureCanvas(QStringLiteral("imgAppName.png"), QSize(420, 128), content);
    appNameCanvas->setObjectName(QStringLiteral("appNameCanvas"));
    auto* pictures = new QHBoxLayout;
    pictures->setSpacing(12);
    pictures->addWidget(iconCanvas);
    pictures->addWidget(appNameCanvas);
    pictures->addStretch();
    column->addLayout(pictures);

    Label9 = new CButtonLink(content);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setText(AppConfig::ProductSiteURL());
    Label9->setAccessibleName(QStringLiteral("Product web site"));
    Label91 = new CButtonLink(content);
    Label91->setObjectName(QStringLiteral("Label91"));
    Label91->setText(AppConfig::MakerSiteURL());
    Label91->setAccessibleName(QStringLiteral("Maker web site"));

    labelAboutInfo = Label(QStringLiteral("labelAboutInfo"),
                           QStringLiteral("Version <vers>") + Text::Gap() +
                               QStringLiteral("Written and maintained by Blue Lantern."),
                           content);
    auto* links = new QVBoxLayout;
    links->setSpacing(12);
    links->addWidget(Label9);
    links->addWidget(Label91);
    links->addStretch();
    auto* facts = new QHBoxLayout;
    facts->setSpacing(12);
    facts->addLayout(links);
    facts->addWidget(labelAboutInfo, 1);
    column->addLayout(facts);
    // The label's design text carries a "<vers>" mark for the version of the running application.
    QString aboutInfo = labelAboutInfo->text();
    // Case-insensitive, and only the first mark is replaced. "Version <vers>" becomes "Version "
    // followed by AppVersion::Long(); with no mark the text is left as it was.
    const QRegularExpressionMatch mark =
        QRegularExpression(QStringLiteral("<vers>"), QRegularExpression::CaseInsensitiveOption)
            .match(aboutInfo);
    if (mark.hasMatch()) {
        aboutInfo.replace(mark.capturedStart(), mark.capturedLength(), AppVersion::Long());
    }
    labelAboutInfo->setText(aboutInfo);

    const Section scan = AddSection(
        column, QStringLiteral("GroupBox1"), QStringLiteral("btnScan"),
        QStringLiteral("imgSearch.png"), QStringLiteral("Label1"),
        QStringLiteral("Scan for Adware"), QStringLiteral("Label2"),
        QStringLiteral("Scans your system for any known adware, then gives you information about "
                       "the adware found and removes it for you."));
    const Section next = AddSection(
        column, QStringLiteral("GroupBox2"), QStringLiteral("btnNext"),
        QStringLiteral("imgList.png"), QStringLiteral("Label3"), QStringLiteral("Next Steps"),
        QStringLiteral("Label4"),
        QStringLiteral("Additional resources if your problem has not been solved after scanning "
                       "and removing anything found."));
    const Section help = AddSection(
        column, QStringLiteral("GroupBox3"), QStringLiteral("btnHelp"),
        QStringLiteral("imgQuestion.png"), QStringLiteral("Label6"), QStringLiteral("Get Help"),
        QStringLiteral("Label7"), QStringLiteral("Opens the Purgewell documentation."));
    // The buttons are kept as members: Scan's enabled state and icon change later in
    // DisableScanning and EnableScanning.
    btnScan = scan.button;
    btnNext = next.button;
    btnHelp = help.button;
    btnScan->setToolTip(QStringLiteral("Scan for Adware"));
    btnNext->setToolTip(QStringLiteral("Next Steps"));
    btnHelp->setToolTip(QStringLiteral("Get Help"));
    btnScan->setAccessibleName(QStringLiteral("Scan for Adware"));
    btnNext->setAccessibleName(QStringLiteral("Next Steps"));
    btnHelp->setAccessibleName(QStringLiteral("Get Help"));
    column->addStretch();
    // Every handler runs guarded: an error in one is told to the user and the application goes on.
    const auto guarded = [this](const QString& place, void (MainWindow::*handler)(),
                                const QString& unknownError = QString()) {
        return [this, place, handler, unknownError] {
            HandlerGuard::Run(
                &pActions.UI(), place, [this, handler] { (this->*handler)(); }, unknownError);
        };
    };
    // The Scan button and the Scan menu item share this heading.
    const QString scanError = QStringLiteral("Unknown error in scanning process");
    connect(btnScan, &QToolButton::clicked, this,
            guarded(QStringLiteral("MainWindow.btnScan_Action"), &MainWindow::btnScan_Action,
                    scanError));
    connect(btnNext, &QToolButton::clicked, this,
            guarded(QStringLiteral("MainWindow.btnNext_Action"), &MainWindow::btnNext_Action));
    connect(btnHelp, &QToolButton::clicked, this,
            guarded(QStringLiteral("MainWindow.btnHelp_Action"), &MainWindow::btnHelp_Action));

    // The window's own menu commands.
    connect(menuBar->Item(QStringLiteral("ScannerScan")), &QAction::triggered, this,
            guarded(QStringLiteral("MainWindow.ScannerScan"), &MainWindow::Scan, scanError));
    connect(menuBar->Item(QStringLiteral("ScannerSnapshot")), &QAction::triggered, this,
            guarded(QStringLiteral("MainWindow.ScannerSnapshot"), &MainWindow::TakeSnapshot));
    // Close Window goes through close(), so it meets the same question in closeEvent as the title
    // bar's close box.
    connect(menuBar->Item(QStringLiteral("FileClose")), &QAction::triggered, this, [this] {
        HandlerGuard::Run(&pActions.UI(), QStringLiteral("MainWindow.FileClose"),
                          [this] { close(); });
    });
    // Added to the window with a window-wide context, so F10 works from any widget in the window.
    auto* menuKey = new QAction(this);
    menuKey->setObjectName(QStringLiteral("OpenMenuBar"));
    menuKey->setShortcut(Qt::Key_F10);
    menuKey->setShortcutContext(Qt::WindowShortcut);
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, &MainWindow::OpenMenuBar);
    // The Scan item's enabled state is refreshed each time the Scanner menu is about to open.
    connect(menuBar->Menu(QStringLiteral("ScannerMenu")), &QMenu::aboutToShow, this,
            guarded(QStringLiteral("MainWindow.UpdateMenus"), &MainWindow::UpdateMenus));

    // The window's former fixed size is where it starts; it may grow, and it shrinks to what the
    // screen leaves, its content then scrolling.
    WindowFit::OpenAt(this, QSize(600, 581 + menuBar->sizeHint().height()));
}

MainWindow::~MainWindow() = default;

// Standard exceptions are caught here and shown as "Type (Number) - Message", both to the user and
// on the console. Only non-standard exceptions reach the HandlerGuard around the button and menu
// slots.
void MainWindow::Scan() {
    try {
        pActions.Scan();
    } catch (const std::exception& error) {
        using namespace RuntimeExceptionExtensions;
        const QString detail =
            QStringLiteral("%1 (%2) - %3")
                .arg(Type(error), QString::number(Number(error)), Message(error));
        pActions.UI().ShowMessage(QStringLiteral("Unknown error in scanning process") +
                                  Text::Gap() + detail);
        Console::Write(QStringLiteral("Unknown error in scanning process : ") + detail);
    }
}

void MainWindow::TakeSnapshot() {
    pActions.ShowSystemReport();
}

// ButtonIcon uses one picture for every state, so a separate disabled picture is set. UpdateMenus
// keeps the Scan menu item in step with the button.
void MainWindow::DisableScanning() {
    btnScan->setEnabled(false);
    btnScan->setIcon(ButtonIcon(QStringLiteral("imgSearchDisabled.png")));
    UpdateMenus();
}

void MainWindow::EnableScanning() {
    btnScan->setEnabled(true);
    btnScan->setIcon(ButtonIcon(QStringLiteral("imgSearch.png")));
    UpdateMenus();
}

// The Scan button's enabled state is the only record of whether scanning is allowed.
bool MainWindow::ScanningEnabled() const {
    return btnScan->isEnabled();
}

// pMenuBar is checked because this also runs from DisableScanning and EnableScanning.
void MainWindow::UpdateMenus() {
    if (pMenuBar) {
        pMenuBar->Item(QStringLiteral("ScannerScan"))->setEnabled(ScanningEnabled());
    }
}

void MainWindow::btnScan_Action() {
    Scan();
}

void MainWindow::btnNext_Action() {
    pActions.ShowNextSteps();
}

void MainWindow::btnHelp_Action() {
    pActions.OpenHelp();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the run; findings still on screen are not dropped unasked.
    if (pActions.HasOpenResults() &&
        !pActions.UI().AskYesNo(
            QStringLiteral("The adware found has not been removed.") + Text::Gap() +
                QStringLiteral("Closing this window quits Purgewell and closes the list of "
                               "adware found. Quit anyway?"),
            DefaultAnswer::No)) {
        // Answering No keeps the window open and the run going.
        event->ignore();
        return;
    }
    event->accept();
    // The close is accepted, then pActions.Quit(0) is called to end the run.
    pActions.Quit(0);
}

void MainWindow::OpenMenuBar() {
    // F10 takes the keyboard to the menu bar, its first menu open, as desktops do.
    if (pMenuBar && !pMenuBar->actions().isEmpty()) {
        pMenuBar->setFocus(Qt::ShortcutFocusReason);
        // The first action of the bar is the File menu's, since the constructor of MainMenuBar
        // adds File first.
        pMenuBar->setActiveAction(pMenuBar->actions().constFirst());
    }
}
