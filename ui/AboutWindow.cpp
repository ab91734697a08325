// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AboutWindow.h"

#include "config/AppConfig.h"
#include "platform/AppVersion.h"
#include "ui/CButtonLink.h"
#include "ui/ResourcePicture.h"
#include "ui/WindowFit.h"

#include <QAction>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace {
QLabel* Label(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
} // namespace

// Holds the signature facts by value, so the numbers shown are those passed in at construction.
// The window flags ask for a title bar and a close button only.
AboutWindow::AboutWindow(const SignatureFacts& signatures)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      pSignatures(signatures) {
    setObjectName(QStringLiteral("AboutWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Purgewell"));

    iconCanvas = new AppIconCanvas(this);
    iconCanvas->setObjectName(QStringLiteral("iconCanvas"));
    iconCanvas->setMinimumSize(128, 128);
    iconCanvas->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The "<vers>" placeholder in this text is swapped for the long version by lblAboutInfo_Open.
    lblAboutInfo = Label(QStringLiteral("lblAboutInfo"),
                         QStringLiteral("Purgewell <vers>, by Blue Lantern"), this);
    lblSigsVersion = Label(QStringLiteral("lblSigsVersion"), QString(), this);
    lblAdwareCount = Label(QStringLiteral("lblAdwareCount"), QString(), this);
    Label9 = new CButtonLink(AppConfig::ProductSiteURL(), this);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setAccessibleName(QStringLiteral("Product web site"));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(12);
    texts->addWidget(lblAboutInfo);
    texts->addWidget(lblSigsVersion);
    texts->addWidget(lblAdwareCount);
    texts->addStretch();
    texts->addWidget(Label9);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);
    row->addWidget(iconCanvas, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    WindowFit::OpenAt(this, QSize(600, 162));

    // These fill the labels' texts, so they must run after the labels above are created. The three
    // calls do not depend on one another.
    lblAboutInfo_Open();
    lblSigsVersion_Open();
    lblAdwareCount_Open();

    // The shortcut is the platform's Close key. A window-level context means it fires only while
    // this window is active.
    pCloseAction = new QAction(QStringLiteral("Close Window"), this);
    pCloseAction->setObjectName(QStringLiteral("FileClose"));
    pCloseAction->setShortcut(QKeySequence::Close);
    pCloseAction->setShortcutContext(Qt::WindowShortcut);
    addAction(pCloseAction);
    connect(pCloseAction, &QAction::triggered, this, &QWidget::close);
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes it as Close Window does: the window only informs.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

AboutWindow::~AboutWindow() = default;

// Replaces only the first "<vers>"; 6 is that placeholder's length. For "Purgewell <vers>, by Blue
// Lantern" the placeholder is found at index 10. If it is absent, the text is set back unchanged.
void AboutWindow::lblAboutInfo_Open() {
    QString text = lblAboutInfo->text();
    const qsizetype at = text.indexOf(QStringLiteral("<vers>"));
    if (at >= 0) {
        text.replace(at, 6, AppVersion::Long());
    }
    lblAboutInfo->setText(text);
}

void AboutWindow::lblSigsVersion_Open() {
    // %1 takes the version held in pSignatures.
    lblSigsVersion->setText(QStringLiteral("Signature file version: %1").arg(pSignatures.version));
}

void AboutWindow::lblAdwareCount_Open() {
    // %1 takes the family count from pSignatures.
    lblAdwareCount->setText(
        QStringLiteral("Number of adware families recognized: %1").arg(pSignatures.families));
}
