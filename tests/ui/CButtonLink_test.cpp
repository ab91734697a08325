// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CButtonLink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Catches what the labels ask the desktop to open, so no browser starts.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Registering the test object for both schemes sends each QDesktopServices::openUrl call for
    // an http or https address to the Open slot instead of the system browser; handlers are looked
    // up by scheme, so each scheme needs its own registration.
    OpenedUrls() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open");
    }
    // Removing both handlers when the object is destroyed keeps later tests from reporting into a
    // destroyed catcher; each case below makes its own OpenedUrls, so the list starts empty for
    // every case.
    ~OpenedUrls() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    // Each URL the label asked to open, as a string and in order; the tests compare both the count
    // and the text.
    QStringList urls;
public slots:
    // Reached by name through the string "Open" passed to setUrlHandler, so it must stay a slot
    // with exactly this name and a single const QUrl& parameter.
    void Open(const QUrl& url) { urls << url.toString(); }
};

enum class Step { Press, Drag, Release };
struct Event {
    Step step;
    QPoint at;
};

// Builds the mouse event for one step and delivers it synchronously with sendEvent, so the label's
// state is already updated when Send returns. The button arguments follow Qt's convention: a press
// has the left button as cause and held, a move has no cause but the left button held, and a
// release has the left button as cause with nothing held.
void Send(QWidget* label, const Event& event) {
    const QPointF at(event.at);
    // The global position comes from the label's own mapping, so local and global coordinates
    // agree even though the label is never shown.
    const QPointF global = label->mapToGlobal(at);
    switch (event.step) {
    case Step::Press: {
        QMouseEvent e(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(label, &e);
        break;
    }
    case Step::Drag: {
        QMouseEvent e(QEvent::MouseMove, at, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
        break;
    }
    case Step::Release: {
        QMouseEvent e(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(label, &e);
        break;
    }
    }
}

// The two text colours the tests expect: blue at rest and red while a left press is held over the
// label.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

} // namespace

// Checks the resting look of a freshly made label, then that replacing the whole font keeps the
// underline while the new point size is taken.
TEST(CButtonLink, LooksLikeALink) {
    CButtonLink link(QStringLiteral("https://purgewell.net/"));
    EXPECT_EQ(link.TextColor(), kBlue);
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.text(), QStringLiteral("https://purgewell.net/"));
    EXPECT_EQ(link.textFormat(), Qt::PlainText);
    // A font given by the window that places the label keeps the underline.
    QFont large;
    large.setPointSize(20);
    link.setFont(large);
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.font().pointSize(), 20);
}

// Each case replays its events on a fresh label sized 200 by 20, then compares the colour,
// ClickedInLink, Pressed and how many times the URL was opened.
TEST(CButtonLink, PressDragAndRelease) {
    const QString url = QStringLiteral("https://purgewell.net/guides/");
    // The label is 200 by 20: (200, 20) lies on its edge and counts as inside.
    struct Case {
        const char* name;
        std::vector<Event> events;
        QColor colour;
        // State after the last event; in the release-outside cases ClickedInLink stays true while
        // Pressed is false, which the case names call pending.
        bool clickedInLink, pressed;
        // QStringList(c.opened, url) turns this count into that many copies of the URL, so 1
        // expects a one-element list and 0 an empty one.
        int opened;
    };
    const Case cases[] = {
        {"press shows red", {{Step::Press, {5, 5}}}, kRed, true, true, 0},
        {"click opens the link",
         {{Step::Press, {5, 5}}, {Step::Release, {6, 5}}},
         kBlue,
         false,
         false,
         1},
        {"drag out turns blue",
         {{Step::Press, {5, 5}}, {Step::Drag, {201, 5}}},
         kBlue,
         true,
         false,
         0},
        {"release outside opens nothing and stays pending",
         {{Step::Press, {5, 5}}, {Step::Drag, {5, -1}}, {Step::Release, {5, -1}}},
         kBlue,
         true,
         false,
         0},
        {"drag back onto the edge turns red and release opens",
         {{Step::Press, {5, 5}},
          {Step::Drag, {5, 21}},
          {Step::Drag, {200, 20}},
          {Step::Release, {200, 20}}},
         kBlue,
         false,
         false,
         1},
        {"drag back before release shows red",
         {{Step::Press, {5, 5}}, {Step::Drag, {-1, 5}}, {Step::Drag, {0, 0}}},
         kRed,
         true,
         true,
         0},
        {"a release after a release outside does nothing",
         {{Step::Press, {5, 5}},
          {Step::Drag, {300, 5}},
          {Step::Release, {300, 5}},
          {Step::Release, {5, 5}}},
         kBlue,
         true,
         false,
         0},
        {"a new press after a pending one clicks normally",
         {{Step::Press, {5, 5}},
          {Step::Drag, {300, 5}},
          {Step::Release, {300, 5}},
          {Step::Press, {5, 5}},
          {Step::Release, {5, 5}}},
         kBlue,
         false,
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedUrls opened;
        CButtonLink link(url);
        // With this size, x values 201 and 300 and y values -1 and 21 fall outside the label,
        // while (0, 0) counts as inside.
        link.resize(200, 20);
        for (const Event& event : c.events) {
            Send(&link, event);
        }
        EXPECT_EQ(link.TextColor(), c.colour);
        EXPECT_EQ(link.ClickedInLink(), c.clickedInLink);
        EXPECT_EQ(link.Pressed(), c.pressed);
        EXPECT_EQ(opened.urls, QStringList(c.opened, url));
    }
}

// Runs a click once with a LinkClicked handler returning true and once returning false; the
// handler is raised exactly once either way, and only when it returns false is the URL opened.
TEST(CButtonLink, AHandlerCanTakeTheClickOver) {
    for (bool takesOver : {true, false}) {
        SCOPED_TRACE(takesOver);
        OpenedUrls opened;
        CButtonLink link(QStringLiteral("https://purgewell.net/"));
        link.resize(200, 20);
        int raised = 0;
        // The lambda's return value is what the expected counts below tie to whether the label
        // goes on to open the URL.
        QObject::connect(&link, &CButtonLink::LinkClicked, [&]() {
            ++raised;
            return takesOver;
        });
        Send(&link, {Step::Press, {5, 5}});
        Send(&link, {Step::Release, {5, 5}});
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(opened.urls.size(), takesOver ? 0 : 1);
    }
}

// A right-button press and release at the same spot must neither turn the label red nor open the
// URL.
TEST(CButtonLink, OtherButtonsDoNotClick) {
    OpenedUrls opened;
    CButtonLink link(QStringLiteral("https://purgewell.net/"));
    link.resize(200, 20);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &release);
    EXPECT_EQ(link.TextColor(), kBlue);
    EXPECT_TRUE(opened.urls.isEmpty());
}

#include "CButtonLink_test.moc"
