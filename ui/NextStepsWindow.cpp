// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NextStepsWindow.h"

#include "config/AppConfig.h"
#include "network/NetworkAccess.h"
#include "platform/Console.h"
#include "platform/UserInterface.h"
#include "ui/DesktopActions.h"
#include "ui/MessageWindow.h"
#include "ui/ResourcePicture.h"

#include <QAction>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <unistd.h>

namespace {
// Chromium's sandbox refuses to start for root. Only then does the web view run without it, and
// the console says so once.
void AllowWebViewForRoot() {
    static bool decided = false;
    if (decided) {
        return;
    }
    decided = true;
    if (geteuid() != 0) {
        return;
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    Console::Write(QStringLiteral(
        "Running as root: the Next Steps web view starts without Chromium's sandbox."));
}

QToolButton* BevelButton(const QString& name, const QString& caption, const QRect& place,
                         QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setGeometry(place);
    return button;
}
} // namespace

void NextStepsWindow::PrepareApplication() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QString NextStepsWindow::PageURL() {
    return AppConfig::ServerPageURL(QStringLiteral("/kb/unsolved.php"));
}

NextStepsWindow::NextStepsWindow(DesktopActions& actions)
    : QWidget(nullptr, Qt::Window), pActions(actions) {
    setObjectName(QStringLiteral("NextStepsWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setWindowTitle(QStringLiteral("Next Steps"));
    resize(800, 600);

    btnBack =
        BevelButton(QStringLiteral("btnBack"), QStringLiteral("<"), QRect(20, 14, 32, 32), this);
    btnForward =
        BevelButton(QStringLiteral("btnForward"), QStringLiteral(">"), QRect(64, 14, 32, 32), this);
    btnOpenInBrowser = new QPushButton(QStringLiteral("Open in Web Browser"), this);
    btnOpenInBrowser->setObjectName(QStringLiteral("btnOpenInBrowser"));
    btnOpenInBrowser->setGeometry(108, 20, 166, 20);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(286, 20, 494, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    connect(btnBack, &QToolButton::clicked, this, &NextStepsWindow::btnBack_Action);
    connect(btnForward, &QToolButton::clicked, this, &NextStepsWindow::btnForward_Action);
    connect(btnOpenInBrowser, &QPushButton::clicked, this,
            &NextStepsWindow::btnOpenInBrowser_Action);

    pCloseAction = new QAction(QStringLiteral("Close Window"), this);
    pCloseAction->setObjectName(QStringLiteral("FileClose"));
    pCloseAction->setShortcut(QKeySequence::Close);
    pCloseAction->setShortcutContext(Qt::WindowShortcut);
    addAction(pCloseAction);
    connect(pCloseAction, &QAction::triggered, this, &QWidget::close);
}

NextStepsWindow::~NextStepsWindow() {
    // The page must go before the profile it was made with.
    delete HTMLViewer1;
    HTMLViewer1 = nullptr;
    delete pProfile;
}

bool NextStepsWindow::Load() {
    return HTMLViewer1_Open();
}

bool NextStepsWindow::HTMLViewer1_Open() {
    if (!pActions.HasNetworkConnection()) {
        MessageWindow::ShowMessage(
            QStringLiteral("No network connection"), ResourcePicture::AppIcon(),
            QStringLiteral("Network connection required"),
            QStringLiteral("This content must be loaded from the Purgewell website. Please be "
                           "sure that you have a network connection that is working properly and "
                           "click the Next Steps button again."));
        return false;
    }
    AllowWebViewForRoot();
    // A profile of the window's own, kept in memory: the page leaves nothing on disk, and the
    // user agent set here is this window's alone.
    pProfile = new QWebEngineProfile;
    pProfile->setHttpUserAgent(NetworkAccess::HTTPUserAgent());
    HTMLViewer1 = new QWebEngineView(this);
    HTMLViewer1->setObjectName(QStringLiteral("HTMLViewer1"));
    HTMLViewer1->setPage(new QWebEnginePage(pProfile, HTMLViewer1));
    HTMLViewer1->setGeometry(0, 58, width(), height() - 58);
    connect(HTMLViewer1, &QWebEngineView::loadStarted, this,
            [this] { HTMLViewer1_DocumentBegin(HTMLViewer1->url().toString()); });
    connect(HTMLViewer1, &QWebEngineView::loadProgress, this, [this](int progress) {
        HTMLViewer1_DocumentProgressChanged(HTMLViewer1->url().toString(), progress);
    });
    connect(HTMLViewer1, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // A page that failed leaves the bar up until a load completes.
        if (ok) {
            HTMLViewer1_DocumentComplete(HTMLViewer1->url().toString());
        }
    });
    HTMLViewer1->load(QUrl(PageURL()));
    return true;
}

void NextStepsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The view fills the window below the buttons; the bar keeps its distance from the right.
    if (HTMLViewer1) {
        HTMLViewer1->setGeometry(0, 58, width(), height() - 58);
    }
    ProgressBar1->setGeometry(286, 20, width() - 286 - 20, 20);
}

void NextStepsWindow::HTMLViewer1_DocumentBegin(const QString&) {
    ProgressBar1->setValue(0);
    ProgressBar1->show();
}

void NextStepsWindow::HTMLViewer1_DocumentProgressChanged(const QString&, int percentageComplete) {
    if (percentageComplete == -1) {
        // Unknown progress: a bar without a maximum moves without measuring anything.
        if (ProgressBar1->maximum() != 0) {
            ProgressBar1->setMaximum(0);
        }
        ProgressBar1->setValue(ProgressBar1->value() + 1);
        return;
    }
    if (ProgressBar1->maximum() == 0) {
        ProgressBar1->setMaximum(100);
    }
    ProgressBar1->setValue(percentageComplete);
}

void NextStepsWindow::HTMLViewer1_DocumentComplete(const QString& url) {
    btnBack->setEnabled(HTMLViewer1 && HTMLViewer1->history()->canGoBack());
    btnForward->setEnabled(HTMLViewer1 && HTMLViewer1->history()->canGoForward());
    ProgressBar1->hide();
    pCurPageURL = url;
}

void NextStepsWindow::btnBack_Action() {
    if (HTMLViewer1) {
        HTMLViewer1->back();
    }
}

void NextStepsWindow::btnForward_Action() {
    if (HTMLViewer1) {
        HTMLViewer1->forward();
    }
}

void NextStepsWindow::btnOpenInBrowser_Action() {
    pActions.UI().OpenURL(pCurPageURL);
    close();
}
