// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UpdateWindow.h"

#include "ui/ResourcePicture.h"
#include "ui/UpdateProgressWindow.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>

namespace {
// Release notes come from the server: they are shown as they stand, and nothing they name (a
// picture, a style sheet) is fetched, from the network or from the disk.
class ReleaseNotesView : public QTextBrowser {
public:
    explicit ReleaseNotesView(QWidget* parent) : QTextBrowser(parent) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

QPushButton* Button(const QString& name, const QString& caption, const QRect& place,
                    QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}
} // namespace

UpdateWindow::UpdateWindow(const AppcastItem& update, const QString& currentVersion)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("UpdateWindow"));
    setWindowTitle(QStringLiteral("Software Update"));
    setModal(true);
    setFixedSize(620, 400);

    iconCanvas = new AppIconCanvas(this);
    iconCanvas->setObjectName(QStringLiteral("iconCanvas"));
    iconCanvas->setGeometry(20, 14, 64, 64);

    lblTitle = new QLabel(QStringLiteral("A new version of Purgewell is available!"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->setGeometry(100, 14, 500, 20);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);

    lblMessage = new QLabel(QStringLiteral("Purgewell %1 is now available, you have %2. Would you "
                                           "like to download it now?")
                                .arg(update.shortVersion, currentVersion),
                            this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMessage->setGeometry(100, 42, 500, 36);

    lblNotes = new QLabel(QStringLiteral("Release Notes:"), this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setFont(bold);
    lblNotes->setGeometry(100, 86, 500, 20);

    txtReleaseNotes = new ReleaseNotesView(this);
    txtReleaseNotes->setObjectName(QStringLiteral("txtReleaseNotes"));
    txtReleaseNotes->setGeometry(100, 110, 500, 236);
    txtReleaseNotes->setHtml(update.description);

    btnSkip = Button(QStringLiteral("btnSkip"), QStringLiteral("Skip This Version"),
                     QRect(100, 360, 140, 24), this);
    btnLater = Button(QStringLiteral("btnLater"), QStringLiteral("Remind Me Later"),
                      QRect(330, 360, 130, 24), this);
    btnInstall = Button(QStringLiteral("btnInstall"), QStringLiteral("Install Update"),
                        QRect(470, 360, 130, 24), this);
    btnInstall->setDefault(true);
    ShowWhatTheFeedSays(update);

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
    pChoice = choice;
    accept();
}

UpdateChoice UpdateWindow::Ask(const AppcastItem& update, const QString& currentVersion) {
    UpdateWindow window(update, currentVersion);
    window.exec();
    return window.Choice();
}

UpdateChoice QtUpdaterUserInterface::ShowUpdateWindow(const AppcastItem& update,
                                                      const QString& currentVersion) {
    return UpdateWindow::Ask(update, currentVersion);
}

std::unique_ptr<UpdateProgress> QtUpdaterUserInterface::CreateUpdateProgress() {
    return std::make_unique<UpdateProgressWindow>();
}
