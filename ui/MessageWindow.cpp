// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageWindow.h"

#include "ui/CButtonLink.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <climits>

namespace {
constexpr int kWindowWidth = 500;
constexpr int kWindowHeight = 150;
constexpr int kGap = 12;
constexpr int kMinimumButtonWidth = 80;
} // namespace

// The square the application icon is drawn into, scaled from the picture's full size.
class MessageIconCanvas : public QWidget {
public:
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
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Title"));
    setFixedSize(kWindowWidth, kWindowHeight);

    iconCanvas = new MessageIconCanvas(this);
    iconCanvas->setObjectName(QStringLiteral("iconCanvas"));
    iconCanvas->setGeometry(20, 14, 64, 64);

    auto makeLabel = [this](const char* name, const QRect& place, bool bold) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(place);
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
    lblSubject = makeLabel("lblSubject", QRect(96, 14, 384, 20), true);
    lblMessage = makeLabel("lblMessage", QRect(96, 46, 384, 20), false);

    auto makeButton = [this](const char* name, const QRect& place) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(place);
        button->setAutoDefault(false);
        return button;
    };
    btnOK = makeButton("btnOK", QRect(400, 110, 80, 20));
    btnCancel = makeButton("btnCancel", QRect(308, 110, 80, 20));
    btnOther = makeButton("btnOther", QRect(20, 110, 80, 20));
    btnOK->setDefault(true);

    lblLink = new CButtonLink(this);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    lblLink->setGeometry(96, 78, 384, 20);
    lblLink->setAlignment(Qt::AlignLeft | Qt::AlignTop);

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
    FitLabelToText(lblSubject);
    FitLabelToText(lblMessage);
    const bool hasLink = !lblLink->text().isEmpty();
    if (hasLink) {
        FitLabelToText(lblLink);
    } else {
        lblLink->hide();
    }
    FitButtonToCaption(btnOK);
    FitButtonToCaption(btnCancel);
    if (!btnOther->text().isEmpty()) {
        FitButtonToCaption(btnOther);
    } else {
        btnOther->hide();
    }

    lblMessage->move(lblMessage->x(), lblSubject->y() + lblSubject->height() + kGap);
    int buttonsTop = lblMessage->y() + lblMessage->height() + kGap;
    if (hasLink) {
        lblLink->move(lblLink->x(), buttonsTop);
        buttonsTop = lblLink->y() + lblLink->height() + kGap;
    }
    btnOK->move(btnOK->x(), buttonsTop);
    btnCancel->move(btnCancel->x(), buttonsTop);
    btnOther->move(btnOther->x(), buttonsTop);
    if (!btnCancel->text().isEmpty()) {
        btnCancel->move(btnOK->x() - btnCancel->width() - kGap, buttonsTop);
    } else {
        btnCancel->hide();
    }
    setFixedSize(width(), buttonsTop + btnOK->height() + kGap);
}

// The height the label's text takes wrapped to the label's width, in the label's own font, with a
// fifth more for breathing room; the fraction of a pixel is dropped.
void MessageWindow::FitLabelToText(QLabel* label) {
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    int textHeight = metrics.height();
    if (!text.isEmpty()) {
        textHeight = metrics
                         .boundingRect(QRect(0, 0, label->width(), INT_MAX / 2),
                                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text)
                         .height();
    }
    label->resize(label->width(), static_cast<int>(textHeight * 1.2));
}

// Widens the button to its caption's width on one line in the button's own font (underline
// aside), when that exceeds the standard width. No margin is added.
void MessageWindow::FitButtonToCaption(QPushButton* button) {
    QFont font = button->font();
    font.setUnderline(false);
    const int captionWidth = QFontMetrics(font).horizontalAdvance(button->text());
    if (captionWidth > kMinimumButtonWidth) {
        button->resize(captionWidth, button->height());
    }
}

void MessageWindow::btnOK_Action() {
    pResult = 1;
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
    pClosingByButton = true;
    done(QDialog::Rejected);
}

void MessageWindow::iconCanvas_Paint(QPainter& painter) {
    if (pIcon.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(iconCanvas->rect(), pIcon, pIcon.rect());
}

void MessageWindow::reject() {
    if (pClosingByButton) {
        QDialog::reject();
        return;
    }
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
        event->ignore();
    }
}
