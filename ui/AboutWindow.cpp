// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AboutWindow.h"

#include "config/AppConfig.h"
#include "platform/AppVersion.h"
#include "ui/CButtonLink.h"
#include "ui/ResourcePicture.h"

#include <QAction>
#include <QLabel>
#include <QPainter>

namespace {
QLabel* Label(const QString& name, const QString& text, const QRect& place, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}
} // namespace

AboutWindow::AboutWindow(const SignatureFacts& signatures)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      pSignatures(signatures) {
    setObjectName(QStringLiteral("AboutWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Purgewell"));
    setFixedSize(600, 162);

    iconCanvas = new AppIconCanvas(this);
    iconCanvas->setObjectName(QStringLiteral("iconCanvas"));
    iconCanvas->setGeometry(20, 14, 128, 128);

    lblAboutInfo =
        Label(QStringLiteral("lblAboutInfo"), QStringLiteral("Purgewell <vers>, by Blue Lantern"),
              QRect(160, 14, 420, 20), this);
    lblSigsVersion =
        Label(QStringLiteral("lblSigsVersion"), QString(), QRect(160, 46, 420, 20), this);
    lblAdwareCount =
        Label(QStringLiteral("lblAdwareCount"), QString(), QRect(160, 78, 420, 20), this);
    Label9 = new CButtonLink(AppConfig::ProductSiteURL(), this);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setGeometry(160, 122, 406, 20);

    lblAboutInfo_Open();
    lblSigsVersion_Open();
    lblAdwareCount_Open();

    pCloseAction = new QAction(QStringLiteral("Close Window"), this);
    pCloseAction->setObjectName(QStringLiteral("FileClose"));
    pCloseAction->setShortcut(QKeySequence::Close);
    pCloseAction->setShortcutContext(Qt::WindowShortcut);
    addAction(pCloseAction);
    connect(pCloseAction, &QAction::triggered, this, &QWidget::close);
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::lblAboutInfo_Open() {
    QString text = lblAboutInfo->text();
    const qsizetype at = text.indexOf(QStringLiteral("<vers>"));
    if (at >= 0) {
        text.replace(at, 6, AppVersion::Long());
    }
    lblAboutInfo->setText(text);
}

void AboutWindow::lblSigsVersion_Open() {
    lblSigsVersion->setText(QStringLiteral("Signature file version: %1").arg(pSignatures.version));
}

void AboutWindow::lblAdwareCount_Open() {
    lblAdwareCount->setText(
        QStringLiteral("Number of adware families recognized: %1").arg(pSignatures.families));
}
