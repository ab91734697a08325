// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QtPrinters.h"

#include "FakeUserInterface.h"
#include "TestHome.h"
#include "app/App.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <ostream>

// Gives the event loop turns until `done` holds or `milliseconds` have passed. No nested event
// loop runs, so an application that asks to quit cannot end the wait early.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What a standard message box showed: its texts as a person reads them.
struct SeenMessageBox {
    QString text;
    QString informativeText;
    Qt::TextFormat textFormat = Qt::AutoText;
};

// A text of a label as Qt shows it: markup rendered (Qt guesses the format), else as it stands.
inline QString AsShown(const QString& text, Qt::TextFormat format) {
    const bool markup =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!markup) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Answers every standard message box that opens while the object lives: records it, then hands it
// to `answer` (which must close it), or presses its escape button (else its default, else its
// first) when no answer is given.
class MessageBoxResponder {
public:
    explicit MessageBoxResponder(std::function<void(QMessageBox*)> answer = {})
        : pAnswer(std::move(answer)) {
        QObject::connect(&pTimer, &QTimer::timeout, [this] { Poll(); });
        pTimer.start(10);
    }

    QList<SeenMessageBox> seen;

private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Marked on the box itself: a later box may well be made at the same address.
            if (!box || !box->isVisible() || box->property("answered").toBool()) {
                continue;
            }
            box->setProperty("answered", true);
            // The informative text has no format of its own: Qt guesses it.
            seen << SeenMessageBox{AsShown(box->text(), box->textFormat()),
                                   AsShown(box->informativeText(), Qt::AutoText),
                                   box->textFormat()};
            if (pAnswer) {
                pAnswer(box);
            } else if (QAbstractButton* escape = box->escapeButton()) {
                escape->click();
            } else if (QAbstractButton* defaultButton = box->defaultButton()) {
                defaultButton->click();
            } else {
                box->buttons().value(0)->click();
            }
        }
    }

    std::function<void(QMessageBox*)> pAnswer;
    QTimer pTimer;
};

// An application object over a temporary home with a scripted user interface.
struct AppFixture {
    explicit AppFixture(UserInterface* ui = nullptr, bool offline = true) {
        options.folders = home.folders;
        options.ui = ui;
        options.offline = offline;
        // Quitting is recorded by the application object; the test process goes on.
        options.quit = [](int) {};
    }
    TestHome home;
    AppOptions options;
};
