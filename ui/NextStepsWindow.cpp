// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NextStepsWindow.h"

#include "config/AppConfig.h"
#include "network/NetworkAccess.h"
#include "platform/Console.h"
#include "platform/UserInterface.h"
#include "ui/DesktopActions.h"
#include "ui/MessageWindow.h"
#include "ui/ResourcePicture.h"
#include "ui/WindowFit.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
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

QToolButton* BevelButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setMinimumSize(32, 32);
    return button;
}
} // namespace

void NextStepsWindow::PrepareApplication() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QString NextStepsWindow::PageURL() {
    return AppConfig::ServerPageURL(QStringLiteral("/kb/unsolved.php"));
}

QString NextStepsWindow::UnavailablePageTitle() {
    return QStringLiteral("Next Steps could not be loaded");
}

QString NextStepsWindow::UnavailablePageHTML(const QString& pageURL) {
    const QString link = pageURL.toHtmlEscaped();
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style=\"font-family: sans-serif; margin: 24px\"><h2>%1</h2>"
                          "<p>The Next Steps page could not be loaded from the Purgewell website. "
                          "Please check your network connection and try again, or read the page "
                          "in your web browser:</p><p><a id=\"documentation\" href=\"%2\">%2</a></p>"
                          "</body></html>")
        .arg(UnavailablePageTitle().toHtmlEscaped(), link);
}

NextStepsWindow::NextStepsWindow(DesktopActions& actions)
    : QWidget(nullptr, Qt::Window), pActions(actions) {
    setObjectName(QStringLiteral("NextStepsWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setWindowTitle(QStringLiteral("Next Steps"));

    btnBack = BevelButton(QStringLiteral("btnBack"), QStringLiteral("<"), this);
    btnBack->setAccessibleName(QStringLiteral("Back"));
    btnForward = BevelButton(QStringLiteral("btnForward"), QStringLiteral(">"), this);
    btnForward->setAccessibleName(QStringLiteral("Forward"));
    btnOpenInBrowser = new QPushButton(QStringLiteral("Open in Web Browser"), this);
    btnOpenInBrowser->setObjectName(QStringLiteral("btnOpenInBrowser"));
    btnOpenInBrowser->setAccessibleName(btnOpenInBrowser->text());

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Page loading"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // Hidden, the bar keeps its room, so the buttons do not move when a page starts loading.
    QSizePolicy keepRoom = ProgressBar1->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    ProgressBar1->setSizePolicy(keepRoom);
    ProgressBar1->hide();
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 14, 20, 12);
    bar->setSpacing(12);
    bar->addWidget(btnBack);
    bar->addWidget(btnForward);
    bar->addWidget(btnOpenInBrowser);
    bar->addWidget(ProgressBar1, 1);
    pColumn = new QVBoxLayout(this);
    pColumn->setContentsMargins(0, 0, 0, 0);
    pColumn->setSpacing(0);
    pColumn->addLayout(bar);
    pColumn->addStretch(1);
    WindowFit::OpenAt(this, QSize(800, 600));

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
    // The page takes the room below the buttons.
    delete pColumn->takeAt(1);
    pColumn->addWidget(HTMLViewer1, 1);
    connect(HTMLViewer1, &QWebEngineView::loadStarted, this,
            [this] { HTMLViewer1_DocumentBegin(HTMLViewer1->url().toString()); });
    connect(HTMLViewer1, &QWebEngineView::loadProgress, this, [this](int progress) {
        HTMLViewer1_DocumentProgressChanged(HTMLViewer1->url().toString(), progress);
    });
    // Read through the loading info rather than loadFinished: a load the user stopped or replaced
    // by clicking on also finishes "not ok", and must not be covered by our own page.
    connect(HTMLViewer1->page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
                    !info.isErrorPage()) {
                    HTMLViewer1_LoadFinished(true);
                } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                    HTMLViewer1_LoadFinished(false);
                }
            });
    HTMLViewer1->load(QUrl(PageURL()));
    return true;
}

void NextStepsWindow::HTMLViewer1_LoadFinished(bool ok) {
    if (ok) {
        // Our own page has no address worth handing to a browser: the page it stands for does.
        HTMLViewer1_DocumentComplete(pShowingUnavailablePage ? PageURL()
                                                             : HTMLViewer1->url().toString());
        pShowingUnavailablePage = false;
        return;
    }
    if (pShowingUnavailablePage) {
        // Our own page failed too: leave the bar up until a load completes.
        return;
    }
    // The web engine's error page speaks in its own words and offers nothing to follow; ours says
    // what happened in the application's words and links to the page itself.
    pShowingUnavailablePage = true;
    HTMLViewer1->setHtml(UnavailablePageHTML(PageURL()));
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
