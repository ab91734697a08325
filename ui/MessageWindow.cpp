// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageWindow.h"

#include "ui/CButtonLink.h"
#include "ui/WindowFit.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace {
// Builds and runs the application's modal alert. The constructor lays out an icon canvas, a
// scrolling column of subject, message and link labels, and a row of three buttons. Each static
// ShowMessage call makes a fresh window, Prepare fills its texts and captions, AdjustControls
// hides empty parts and sizes the window, and exec blocks until a button sets pResult and ends the
// dialog. Escape and window-manager closes go through reject and closeEvent, which use
// pClosingByButton to tell a button's own close from a forced one.
constexpr int kWindowWidth = 500;
constexpr int kGap = 12;
constexpr int kMinimumButtonWidth = 80;
} // namespace

// The square the application icon is drawn into, scaled from the picture's full size.
class MessageIconCanvas : public QWidget {
public:
    // The canvas keeps the dialog so paintEvent can call its protected iconCanvas_Paint, which the
    // friend declaration allows.
    explicit MessageIconCanvas(MessageWindow* window) : QWidget(window), pWindow(window) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        pWindow->iconCanvas_Paint(painter);
    }

private:
    MessageWindow* pWindow;
};

MessageWindow::MessageWindow() {
    // Movable modal, without close, minimise or zoom boxes; the window closes only by a button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Application-modal: while exec runs, every other window of the application ignores input.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Title"));

    iconCanvas = new MessageIconCanvas(this);
    iconCanvas->setObjectName(QStringLiteral("iconCanvas"));
    iconCanvas->setMinimumSize(64, 64);
    iconCanvas->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // A long message scrolls where the screen is too small for it; the buttons stay in view.
    pTexts = new QWidget;
    pTexts->setObjectName(QStringLiteral("texts"));
    // Plain text format shows message text containing angle brackets literally, and word wrap lets
    // the height-for-width measure in AdjustControls grow with long texts.
    auto makeLabel = [this](const char* name, bool bold) {
        auto* label = new QLabel(pTexts);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        if (bold) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
        return label;
    };
    lblSubject = makeLabel("lblSubject", true);
    lblMessage = makeLabel("lblMessage", false);

    auto makeButton = [this](const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumWidth(kMinimumButtonWidth);
        // With auto-default off, moving focus onto Cancel or Other does not make it the Enter
        // key's target, so Enter stays on OK, the only default.
        button->setAutoDefault(false);
        return button;
    };
    btnOK = makeButton("btnOK");
    btnCancel = makeButton("btnCancel");
    btnOther = makeButton("btnOther");
    btnOK->setDefault(true);

    lblLink = new CButtonLink(pTexts);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    lblLink->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* texts = new QVBoxLayout(pTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(kGap);
    texts->addWidget(lblSubject);
    texts->addWidget(lblMessage);
    texts->addWidget(lblLink);
    // The stretch keeps the labels at the top when the scroll area is taller than they need.
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->setSpacing(kGap);
    top->addWidget(iconCanvas, 0, Qt::AlignTop);
    top->addWidget(WindowFit::Scrolling(pTexts, this), 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kGap);
    buttons->addWidget(btnOther);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, kGap);
    column->setSpacing(kGap);
    column->addLayout(top, 1);
    column->addLayout(buttons);

    // Tab order of the controls as they stand in the window.
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, btnOther);

    connect(btnOK, &QPushButton::clicked, this, &MessageWindow::btnOK_Action);
    connect(btnCancel, &QPushButton::clicked, this, &MessageWindow::btnCancel_Action);
    connect(btnOther, &QPushButton::clicked, this, &MessageWindow::btnOther_Action);
}

int MessageWindow::ShowMessage(const QString& title, const QPixmap& icon, const QString& subject,
                               const QString& message, const QString& link,
                               const QString& okCaption, const QString& cancelCaption,
                               const QString& otherCaption) {
    // A fresh window for every call: nothing hidden or moved by one call carries into the next.
    MessageWindow window;
    window.Prepare(title, icon, subject, message, link, okCaption, cancelCaption, otherCaption);
    window.exec();
    return window.pResult;
}

void MessageWindow::ShowMessage(const QString& title, const QPixmap& icon, const QString& subject,
                                const QString& message, const QString& link) {
    // These overloads drop the result: with empty Cancel and Other captions only OK is shown, so
    // the answer is always 1.
    ShowMessage(title, icon, subject, message, link, QStringLiteral("OK"), QString(), QString());
}

void MessageWindow::ShowMessage(const QString& title, const QPixmap& icon, const QString& subject,
                                const QString& message) {
    ShowMessage(title, icon, subject, message, QString(), QStringLiteral("OK"), QString(),
                QString());
}

void MessageWindow::Prepare(const QString& title, const QPixmap& icon, const QString& subject,
                            const QString& message, const QString& link, const QString& okCaption,
                            const QString& cancelCaption, const QString& otherCaption) {
    setWindowTitle(title);
    pIcon = icon;
    lblSubject->setText(subject);
    lblMessage->setText(message);
    lblLink->setText(link);
    btnOK->setText(okCaption);
    btnCancel->setText(cancelCaption);
    btnOther->setText(otherCaption);
    AdjustControls();
}

void MessageWindow::AdjustControls() {
    // btnOK is left shown whatever its caption, so a window always has at least one button to
    // close it.
    lblLink->setVisible(!lblLink->text().isEmpty());
    btnCancel->setVisible(!btnCancel->text().isEmpty());
    btnOther->setVisible(!btnOther->text().isEmpty());
    // Accessible names copy the texts just set, so screen readers read the current call's words.
    lblSubject->setAccessibleName(lblSubject->text());
    lblMessage->setAccessibleName(lblMessage->text());
    lblLink->setAccessibleName(lblLink->text());
    for (QPushButton* button : {btnOK, btnCancel, btnOther}) {
        button->setAccessibleName(button->text());
    }
    // As tall as the texts need at the window's usual width, as far as the screen allows.
    const int textWidth = kWindowWidth - 20 - 64 - kGap - 20;
    // Wrapped labels report height-for-width, giving their real height at 384 pixels; otherwise
    // the size hint stands in.
    const int textHeight = pTexts->layout()->hasHeightForWidth()
                               ? pTexts->layout()->totalHeightForWidth(textWidth)
                               : pTexts->sizeHint().height();
    // The layout's top margin, the taller of icon and texts, the gap, the buttons and the bottom
    // margin; e.g. texts 100 and buttons 30 give 14 + 100 + 12 + 30 + 12 = 168.
    const int height = 14 + std::max(64, textHeight) + kGap + btnOK->sizeHint().height() + kGap;
    WindowFit::OpenAt(this, QSize(kWindowWidth, height));
}

void MessageWindow::btnOK_Action() {
    pResult = 1;
    // Set before done(), so that reject or closeEvent, if reached during this close, hand straight
    // to QDialog instead of choosing a button again.
    pClosingByButton = true;
    done(QDialog::Accepted);
}

void MessageWindow::btnCancel_Action() {
    pResult = 2;
    pClosingByButton = true;
    done(QDialog::Rejected);
}

void MessageWindow::btnOther_Action() {
    pResult = 3;
    // Other ends the dialog as Rejected too; only pResult 3 tells it from Cancel.
    pClosingByButton = true;
    done(QDialog::Rejected);
}

void MessageWindow::iconCanvas_Paint(QPainter& painter) {
    // With no icon nothing is drawn, and the translucent canvas stays empty.
    if (pIcon.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole picture is scaled into the canvas, fixed at 64 by 64.
    painter.drawPixmap(iconCanvas->rect(), pIcon, pIcon.rect());
}

void MessageWindow::reject() {
    if (pClosingByButton) {
        QDialog::reject();
        return;
    }
    // isVisibleTo reflects AdjustControls' hiding whether or not the window is on screen yet;
    // without Cancel, Escape leaves the window open.
    if (btnCancel->isVisibleTo(this)) {
        btnCancel_Action();
    }
}

void MessageWindow::closeEvent(QCloseEvent* event) {
    if (pClosingByButton) {
        QDialog::closeEvent(event);
        return;
    }
    // The window has no close box; a close forced by the window manager counts as Cancel where
    // there is one and as OK where OK is the only choice, and is refused otherwise.
    if (btnCancel->isVisibleTo(this)) {
        event->ignore();
        btnCancel_Action();
    } else if (!btnOther->isVisibleTo(this)) {
        event->ignore();
        btnOK_Action();
    } else {
        // OK and Other are both shown with no Cancel, so the window stays open until the user
        // picks one.
        event->ignore();
    }
}
