// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class DesktopActions;
class QAction;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWebEngineProfile;
class QWebEngineView;

// "Next Steps": a small web browser on the product server's page for problems a scan did not
// solve, with back, forward, open-in-browser and a progress bar. The desktop session keeps one open
// at a time; it loads its page once, when it opens.
class NextStepsWindow : public QWidget {
    Q_OBJECT
public:
    // Made hidden; it deletes itself when closed.
    explicit NextStepsWindow(DesktopActions& actions);
    ~NextStepsWindow() override;

    // Loads the page. Without a network connection it explains that, loads nothing and answers
    // false: the window is not to be shown.
    bool Load();

    // The page the window shows.
    static QString PageURL();
    // What the window shows in place of a page that could not be loaded: a short page of our own
    // that says so and links to the page itself (the link escaped, as it comes from settings).
    static QString UnavailablePageHTML(const QString& pageURL);
    // The title of that page, as the web view reports it once shown.
    static QString UnavailablePageTitle();
    // Must run before the application object is made: the web view shares the window system's
    // drawing contexts.
    static void PrepareApplication();

    QWebEngineView* WebView() const { return HTMLViewer1; }
    QToolButton* BackButton() const { return btnBack; }
    QToolButton* ForwardButton() const { return btnForward; }
    QPushButton* OpenInBrowserButton() const { return btnOpenInBrowser; }
    QProgressBar* ProgressBar() const { return ProgressBar1; }
    QString CurrentPageURL() const { return pCurPageURL; }

    // The web view's events, as the view raises them.
    void HTMLViewer1_DocumentBegin(const QString& url);
    void HTMLViewer1_DocumentProgressChanged(const QString& url, int percentageComplete);
    void HTMLViewer1_DocumentComplete(const QString& url);

protected:
    bool HTMLViewer1_Open();
    void btnBack_Action();
    void btnForward_Action();
    void btnOpenInBrowser_Action();
    void HTMLViewer1_LoadFinished(bool ok);

    QWebEngineView* HTMLViewer1 = nullptr;
    QToolButton* btnBack = nullptr;
    QToolButton* btnForward = nullptr;
    QPushButton* btnOpenInBrowser = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // The buttons' row, then the page (a stretch until the page is made).
    QVBoxLayout* pColumn = nullptr;
    QAction* pCloseAction = nullptr;
    QWebEngineProfile* pProfile = nullptr;
    DesktopActions& pActions;
    QString pCurPageURL;
    // Set while our own page stands in for one that failed, so that page failing in turn does
    // not start the same again.
    bool pShowingUnavailablePage = false;
};
