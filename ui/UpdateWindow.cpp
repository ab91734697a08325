// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UpdateWindow.h"

#include "ui/ResourcePicture.h"
#include "ui/UpdateProgressWindow.h"
#include "ui/WindowFit.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>

namespace {
// Release notes come from the server: they are shown as they stand, and nothing they name (a
// picture, a style sheet) is fetched, from the network or from the disk.
class ReleaseNotesView : public QTextBrowser {
public:
    // Clicking a link in the notes neither moves the view nor opens a browser.
    explicit ReleaseNotesView(QWidget* parent) : QTextBrowser(parent) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    // Every resource, of any type and at any URL, loads as empty, so pictures and style sheets
    // named in the notes show as missing.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// With `autoDefault` off, Enter does not go to whichever button has focus; only `btnInstall` is
// made default.
QPushButton* Button(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    button->setAutoDefault(false);
    return button;
}
} // namespace

// `CustomizeWindowHint` with only the title and close hints leaves out the minimise and maximise
// buttons.
UpdateWindow::UpdateWindow(const AppcastItem& update, const QString& currentVersion)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("UpdateWindow"));
    setWindowTitle(QStringLiteral("Software Update"));
    setModal(true);

    iconCanvas = new AppIconCanvas(this);
    iconCanvas->setObjectName(QStringLiteral("iconCanvas"));
    iconCanvas->setMinimumSize(64, 64);
    iconCanvas->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    lblTitle = new QLabel(QStringLiteral("A new version of Purgewell is available!"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // Plain text, so feed text in the labels is never read as markup.
    lblTitle->setTextFormat(Qt::PlainText);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);

    // A single `arg` call fills both placeholders at once, so a "%2" inside the feed's version
    // string is not replaced in turn.
    lblMessage = new QLabel(QStringLiteral("Purgewell %1 is now available, you have %2. Would you "
                                           "like to download it now?")
                                .arg(update.shortVersion, currentVersion),
                            this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblNotes = new QLabel(QStringLiteral("Release Notes:"), this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setFont(bold);

    txtReleaseNotes = new ReleaseNotesView(this);
    txtReleaseNotes->setObjectName(QStringLiteral("txtReleaseNotes"));
    // The notes render as rich text, and any resource they name goes through `loadResource` above.
    txtReleaseNotes->setHtml(update.description);

    btnSkip = Button(QStringLiteral("btnSkip"), QStringLiteral("Skip This Version"), this);
    btnLater = Button(QStringLiteral("btnLater"), QStringLiteral("Remind Me Later"), this);
    btnInstall = Button(QStringLiteral("btnInstall"), QStringLiteral("Install Update"), this);
    btnInstall->setDefault(true);
    txtReleaseNotes->setAccessibleName(QStringLiteral("Release Notes"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(btnSkip);
    buttons->addStretch();
    buttons->addWidget(btnLater);
    buttons->addWidget(btnInstall);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(lblTitle);
    texts->addWidget(lblMessage);
    texts->addWidget(lblNotes);
    texts->addWidget(txtReleaseNotes, 1);
    texts->addSpacing(6);
    texts->addLayout(buttons);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 16);
    row->setSpacing(16);
    row->addWidget(iconCanvas, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    // Run after the layout and before `OpenAt`, so the hidden Skip button and changed captions
    // count in the size taken at first show.
    ShowWhatTheFeedSays(update);
    WindowFit::OpenAt(this, QSize(620, 400));

    // Each button records its choice and accepts the dialog.
    connect(btnSkip, &QPushButton::clicked, this,
            [this] { Choose(UpdateChoice::SkipThisVersion); });
    connect(btnLater, &QPushButton::clicked, this, [this] { Choose(UpdateChoice::RemindMeLater); });
    connect(btnInstall, &QPushButton::clicked, this,
            [this] { Choose(UpdateChoice::InstallUpdate); });
}

void UpdateWindow::ShowWhatTheFeedSays(const AppcastItem& update) {
    // A critical update cannot be skipped; news and a manual install download nothing here.
    if (update.critical) {
        btnSkip->hide();
        lblMessage->setText(lblMessage->text() + QStringLiteral(" This is a critical update."));
    }
    if (update.informational) {
        btnInstall->setText(QStringLiteral("Learn More…"));
    } else if (update.manualInstall) {
        btnInstall->setText(QStringLiteral("Download…"));
    }
}

void UpdateWindow::Choose(UpdateChoice choice) {
    // The choice is stored before `accept()`, so `Choice()` reads it once `exec()` returns. Escape
    // or the close button reject the dialog, leaving the default `RemindMeLater`.
    pChoice = choice;
    accept();
}

// The window lives on the stack: `exec()` blocks until it closes, and it is destroyed once the
// choice is read.
UpdateChoice UpdateWindow::Ask(const AppcastItem& update, const QString& currentVersion) {
    UpdateWindow window(update, currentVersion);
    window.exec();
    return window.Choice();
}

UpdateChoice QtUpdaterUserInterface::ShowUpdateWindow(const AppcastItem& update,
                                                      const QString& currentVersion) {
    return UpdateWindow::Ask(update, currentVersion);
}

// The caller owns the window through the returned `UpdateProgress` pointer.
std::unique_ptr<UpdateProgress> QtUpdaterUserInterface::CreateUpdateProgress() {
    return std::make_unique<UpdateProgressWindow>();
}
