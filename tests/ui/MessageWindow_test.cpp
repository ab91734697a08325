// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WindowTestSupport.h"
#include "ui/CButtonLink.h"
#include "ui/MessageWindow.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

// What one showing of the window looked like, taken while it was up.
struct Shown {
    // Copied with `windowTitle()` while the window is up, so the short-form test can check the
    // title passed to `ShowMessage`.
    QString title;
    // Each rectangle is in the window's own coordinates (see `InWindow`), so controls with
    // different parents can be compared directly for left edges, tops and rows.
    QRect subject, message, link, ok, cancel, other;
    // These come from `isVisible()`, which is only true while the window itself is shown. That is
    // why `Capture` runs inside the modal callback and not after `ShowMessage` returns.
    bool linkVisible = false, cancelVisible = false, otherVisible = false;
    QSize window;
    QFont subjectFont, messageFont, buttonFont;
    QString linkText;
    // `ControlsOutside` is run on the window while it is shown; every layout test expects this
    // list to be empty.
    QStringList outside;
};

// Maps the widget's top-left corner into window coordinates and keeps its size. For example, a
// label at (10, 5) inside a frame at (84, 20) becomes a rectangle starting at (94, 25).
QRect InWindow(const QWidget* widget, const QWidget* window) {
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

// Reads geometry, visibility, fonts and the link text in one go, so the tests can make all their
// checks after the modal loop has ended.
Shown Capture(MessageWindow* window) {
    Shown shown;
    shown.title = window->windowTitle();
    shown.subject = InWindow(window->SubjectLabel(), window);
    shown.message = InWindow(window->MessageLabel(), window);
    shown.link = InWindow(window->LinkLabel(), window);
    shown.ok = InWindow(window->OKButton(), window);
    shown.cancel = InWindow(window->CancelButton(), window);
    shown.other = InWindow(window->OtherButton(), window);
    shown.linkVisible = window->LinkLabel()->isVisible();
    shown.cancelVisible = window->CancelButton()->isVisible();
    shown.otherVisible = window->OtherButton()->isVisible();
    shown.window = window->size();
    shown.subjectFont = window->SubjectLabel()->font();
    shown.messageFont = window->MessageLabel()->font();
    shown.buttonFont = window->OKButton()->font();
    shown.linkText = window->LinkLabel()->text();
    // The tests expect this list to be empty: no control reaches past the window's edges.
    shown.outside = ControlsOutside(window);
    return shown;
}

// Shows a message, captures its layout and closes it with OK.
Shown ShowAndCapture(const QString& subject, const QString& message, const QString& link,
                     const QString& ok, const QString& cancel, const QString& other,
                     const QString& screenshot = QString()) {
    Shown shown;
    // Registered before `ShowMessage` is called, because `ShowMessage` blocks until a button ends
    // the modal loop; a callback set afterwards would never run.
    WhenModal<MessageWindow>([&](MessageWindow* window) {
        shown = Capture(window);
        if (!screenshot.isEmpty()) {
            SaveScreenshot(window, screenshot);
        }
        // Ends the modal loop with OK, so `ShowMessage` returns 1, which is checked below.
        window->OKButton()->click();
    });
    // The application's icon, as every caller passes it, or a plain square before it exists.
    QPixmap icon(QStringLiteral(PURGEWELL_BUNDLE_RESOURCES "/icon256.png"));
    // A missing resource file gives a null pixmap. The 256×256 filled square then stands in, so
    // the icon area still has something to scale and draw.
    if (icon.isNull()) {
        icon = QPixmap(256, 256);
        icon.fill(QColor(30, 110, 200));
    }
    // Arguments in order: title, icon, subject, message, link, then the OK, Cancel and other
    // captions. The result tells which button ended the window.
    const int result = MessageWindow::ShowMessage(QStringLiteral("Purgewell"), icon, subject,
                                                  message, link, ok, cancel, other);
    EXPECT_EQ(result, 1);
    return shown;
}

const QString kLongMessage = QStringLiteral(
    "Purgewell could not reach the update server. Check that your computer is connected to the "
    "Internet and that no firewall blocks the connection, then try again. If the problem goes on, "
    "see the help pages on our web site.");

} // namespace

TEST(MessageWindowLayout, PlacesControlsBelowTheirTexts) {
    struct Case {
        const char* name;
        QString link, cancel, other;
    };
    // The cases cover one button alone, every control at once, and Cancel without the other
    // button, so each optional control is seen both shown and hidden.
    const Case cases[] = {
        {"one button", QString(), QString(), QString()},
        {"link and three buttons", QStringLiteral("https://purgewell.net/help/"),
         QStringLiteral("Cancel"), QStringLiteral("More Info")},
        {"cancel button", QString(), QStringLiteral("Not Now"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screenshot name is built from the case name with spaces turned into hyphens, e.g.
        // "link and three buttons" becomes "message-link-and-three-buttons".
        const Shown s = ShowAndCapture(QStringLiteral("Update check failed"), kLongMessage, c.link,
                                       QStringLiteral("OK"), c.cancel, c.other,
                                       QStringLiteral("message-") +
                                           QString::fromLatin1(c.name).replace(u' ', u'-'));

        // The texts stand right of the icon, one below the other, each holding all its lines;
        // the buttons share one row below them, OK at the right, Cancel beside it, the other
        // button at the left; nothing is cut.
        EXPECT_EQ(s.outside, QStringList());
        // The window width is fixed at 500 whatever the message length; only the height grows to
        // fit the text.
        EXPECT_EQ(s.window.width(), 500);
        EXPECT_TRUE(s.subjectFont.bold());
        EXPECT_FALSE(s.messageFont.bold());
        // 20 is the left margin and 64 the icon's width, the same 64 the icon test checks, so the
        // texts start to the right of the icon.
        EXPECT_GE(s.subject.left(), 20 + 64);
        EXPECT_EQ(s.message.left(), s.subject.left());
        EXPECT_GT(s.message.top(), s.subject.bottom());
        // A 10000-pixel-tall rectangle at the label's width leaves the height unlimited, so the
        // bounding box gives the full word-wrapped height the message needs.
        const QRect needed =
            QFontMetrics(s.messageFont)
                .boundingRect(QRect(0, 0, s.message.width(), 10000), Qt::TextWordWrap,
                              kLongMessage);
        // Without this guard, text that fits on one line would pass the height check trivially.
        EXPECT_GT(needed.height(), 2 * QFontMetrics(s.messageFont).height());
        EXPECT_GE(s.message.height(), needed.height());

        // Starts at the message and moves down to the link when one is shown; the buttons must lie
        // below whichever is lowest.
        int textsBottom = s.message.bottom();
        EXPECT_EQ(s.linkVisible, !c.link.isEmpty());
        if (s.linkVisible) {
            EXPECT_EQ(s.linkText, c.link);
            EXPECT_EQ(s.link.left(), s.subject.left());
            EXPECT_GT(s.link.top(), s.message.bottom());
            textsBottom = s.link.bottom();
        }
        EXPECT_GT(s.ok.top(), textsBottom);
        // `QRect::right()` is left + width − 1, so 479 puts OK's outer edge exactly at the
        // 20-pixel right margin of the 500-wide window.
        EXPECT_EQ(s.ok.right(), 500 - 20 - 1);
        EXPECT_EQ(s.cancelVisible, !c.cancel.isEmpty());
        if (s.cancelVisible) {
            EXPECT_EQ(s.cancel.top(), s.ok.top());
            EXPECT_LT(s.cancel.right(), s.ok.left());
        }
        EXPECT_EQ(s.otherVisible, !c.other.isEmpty());
        if (s.otherVisible) {
            EXPECT_EQ(s.other.top(), s.ok.top());
            // The other button sits at the left margin, 20, apart from OK and Cancel on the right.
            EXPECT_EQ(s.other.left(), 20);
        }
    }
}

// Finds a caption whose width on one line in `font` is exactly `width` pixels.
std::optional<QString> CaptionOfWidth(const QFont& font, int width) {
    const QFontMetrics metrics(font);
    // Letters of very different widths, including a space and a period, so two repeated runs can
    // hit many exact pixel totals.
    const QString letters = QStringLiteral("ilmnoW .");
    for (QChar a : letters) {
        for (QChar b : letters) {
            // `n` starts at 1, so the caption is never empty. `m` starts at 0, so single-letter
            // runs are tried as well. At most 8 × 8 × 39 × 40 captions are measured before giving
            // up with `nullopt`.
            for (int n = 1; n < 40; ++n) {
                for (int m = 0; m < 40; ++m) {
                    const QString caption = QString(n, a) + QString(m, b);
                    if (metrics.horizontalAdvance(caption) == width) {
                        return caption;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

TEST(MessageWindowLayout, ButtonsHoldTheirCaptions) {
    const QFont buttonFont = QPushButton().font();
    // 80 is the minimum button width, 81 is one pixel over it, and 140 is well over it. This
    // checks both the minimum and growth to fit the caption.
    for (int width : {80, 81, 140}) {
        SCOPED_TRACE(width);
        const std::optional<QString> caption = CaptionOfWidth(buttonFont, width);
        ASSERT_TRUE(caption.has_value());
        const Shown s = ShowAndCapture(QStringLiteral("Subject"), QStringLiteral("Message"),
                                       QString(), *caption, *caption, *caption);
        EXPECT_EQ(s.buttonFont, buttonFont);
        // Every button is at least 80 pixels wide and wide enough for its caption.
        for (const QRect& button : {s.ok, s.cancel, s.other}) {
            // For width 80 or 81 this asks for 80 or 81 pixels; for 140 it asks for 140. No button
            // may clip its caption or shrink below 80.
            EXPECT_GE(button.width(), std::max(80, width));
        }
        // With all three captions this wide, Cancel must still end left of OK, with no overlap.
        EXPECT_LT(s.cancel.right(), s.ok.left());
        EXPECT_EQ(s.outside, QStringList());
    }
}

TEST(MessageWindowLayout, SubjectGapFollowsTheFontSize) {
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPointSize(original.pointSize() * 2);
    const Shown normal = ShowAndCapture(QStringLiteral("Subject"), QStringLiteral("Message"),
                                        QString(), QStringLiteral("OK"), QString(), QString());
    QApplication::setFont(large);
    const Shown big = ShowAndCapture(QStringLiteral("Subject"), QStringLiteral("Message"),
                                     QString(), QStringLiteral("OK"), QString(), QString());
    QApplication::setFont(original);
    EXPECT_GE(big.subject.height(), QFontMetrics(big.subjectFont).height());
    // A larger font pushes the message down, so the gap below the subject grows with the font and
    // is not a fixed pixel count.
    EXPECT_GT(big.message.top(), normal.message.top());
    EXPECT_GT(big.window.height(), normal.window.height());
}

TEST(MessageWindowLayout, EachCallStartsFromAFreshWindow) {
    // A call with every control, then one that hides them: nothing hidden or moved leaks across.
    const Shown full = ShowAndCapture(
        QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("https://purgewell.net/"),
        QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Other"));
    const Shown bare = ShowAndCapture(QStringLiteral("S"), QStringLiteral("M"), QString(),
                                      QStringLiteral("OK"), QString(), QString());
    const Shown again = ShowAndCapture(
        QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("https://purgewell.net/"),
        QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Other"));
    EXPECT_FALSE(bare.linkVisible || bare.cancelVisible || bare.otherVisible);
    EXPECT_EQ(bare.outside, QStringList());
    EXPECT_TRUE(again.linkVisible && again.cancelVisible && again.otherVisible);
    // The third call matches the first in window size and Cancel's place, so the bare call in
    // between left no trace.
    EXPECT_EQ(again.window, full.window);
    EXPECT_EQ(again.cancel, full.cancel);
}

// `ShowMessage` returns 1 for OK, 2 for Cancel and 3 for the other button, whether the choice
// comes from a click or a key.
TEST(MessageWindowResult, ButtonsAndKeysAnswer) {
    struct Case {
        const char* name;
        QString cancel;
        std::function<void(MessageWindow*)> act;
        int expected;
    };
    // Sends only a key press, straight to the window, the way a key reaches the dialog when no
    // child takes it.
    auto key = [](MessageWindow* window, int code) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(window, &press);
    };
    const Case cases[] = {
        {"Return presses OK", QStringLiteral("Cancel"),
         [&](MessageWindow* w) { key(w, Qt::Key_Return); }, 1},
        {"Return with focus on Cancel still presses OK", QStringLiteral("Cancel"),
         [&](MessageWindow* w) {
             // Focus on Cancel must not change what Return does: OK stays the default button.
             w->CancelButton()->setFocus();
             key(w, Qt::Key_Return);
         },
         1},
        {"Escape presses Cancel", QStringLiteral("Cancel"),
         [&](MessageWindow* w) { key(w, Qt::Key_Escape); }, 2},
        {"Escape without Cancel does nothing", QString(),
         [&](MessageWindow* w) {
             key(w, Qt::Key_Escape);
             // With no Cancel button, Escape must leave the window up. The other button is then
             // clicked to end the modal loop; without it, `ShowMessage` would never return.
             EXPECT_TRUE(w->isVisible());
             w->OtherButton()->click();
         },
         3},
        {"Cancel button", QStringLiteral("Cancel"),
         [](MessageWindow* w) { w->CancelButton()->click(); }, 2},
        {"Other button", QStringLiteral("Cancel"),
         [](MessageWindow* w) { w->OtherButton()->click(); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new callback for each case, registered before the blocking `ShowMessage` call it
        // answers.
        WhenModal<MessageWindow>(c.act);
        // A null icon is enough here; only the returned code is checked.
        const int result = MessageWindow::ShowMessage(
            QStringLiteral("Title"), QPixmap(), QStringLiteral("Subject"),
            QStringLiteral("Message"), QString(), QStringLiteral("OK"), c.cancel,
            QStringLiteral("Other"));
        EXPECT_EQ(result, c.expected);
    }
}

TEST(MessageWindowResult, ShortFormsShowOneOKButton) {
    Shown shown;
    WhenModal<MessageWindow>([&](MessageWindow* window) {
        shown = Capture(window);
        window->OKButton()->click();
    });
    // The five-argument form adds a link to the short form. Only OK shows, captioned by default,
    // as the checks below confirm.
    MessageWindow::ShowMessage(QStringLiteral("No connection"), QPixmap(),
                               QStringLiteral("Subject"), QStringLiteral("Message"),
                               QStringLiteral("https://purgewell.net/"));
    EXPECT_EQ(shown.title, QStringLiteral("No connection"));
    EXPECT_TRUE(shown.linkVisible);
    EXPECT_EQ(shown.linkText, QStringLiteral("https://purgewell.net/"));
    EXPECT_FALSE(shown.cancelVisible || shown.otherVisible);

    WhenModal<MessageWindow>([&](MessageWindow* window) {
        shown = Capture(window);
        EXPECT_EQ(window->OKButton()->text(), QStringLiteral("OK"));
        window->OKButton()->click();
    });
    // The four-argument form: no link, and again only the OK button.
    MessageWindow::ShowMessage(QStringLiteral("T"), QPixmap(), QStringLiteral("S"),
                               QStringLiteral("M"));
    EXPECT_FALSE(shown.linkVisible || shown.cancelVisible || shown.otherVisible);
}

TEST(MessageWindowIcon, DrawsTheIconScaledOrNothing) {
    QPixmap red(256, 256);
    red.fill(Qt::red);
    for (const QPixmap& icon : {red, QPixmap()}) {
        QImage canvas;
        QColor background;
        WhenModal<MessageWindow>([&](MessageWindow* window) {
            // Grabs just the icon canvas area, so its pixels can be compared with the red fill or
            // with the window background.
            canvas = window->grab(window->IconCanvas()->geometry()).toImage();
            background = window->palette().color(QPalette::Window);
            window->OKButton()->click();
        });
        MessageWindow::ShowMessage(QStringLiteral("T"), icon, QStringLiteral("S"),
                                   QStringLiteral("M"));
        // The grabbed image is in device pixels, so a 64×64 canvas comes back as 128×128 at a
        // ratio of 2.
        ASSERT_EQ(canvas.size(), QSize(64, 64) * canvas.devicePixelRatio());
        // A null icon draws nothing, so the canvas shows the window's background colour. A red
        // icon scaled to the canvas fills it entirely.
        const QColor expected = icon.isNull() ? background : QColor(Qt::red);
        // Two corners and the centre: a red icon drawn unscaled or shifted would leave at least
        // one of them another colour.
        for (QPoint at : {QPoint(0, 0), QPoint(32, 32), QPoint(63, 63)}) {
            EXPECT_EQ(canvas.pixelColor(at).rgb(), expected.rgb()) << at.x() << "," << at.y();
        }
    }
}
