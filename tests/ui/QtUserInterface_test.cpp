// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's side of the user-interface port: message boxes, questions and the progress window.
#include "support/AppTestSupport.h"

#include "ui/MainWindow.h"
#include "ui/ProgressWindow.h"
#include "ui/QtUserInterface.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Sent to the focused widget, as a real key would be, or to the box when nothing has focus. Both
// press and release are sent so the keystroke is complete.
void PressReturn(QMessageBox* box) {
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}
} // namespace

TEST(QtUserInterface, MessageShowsSubjectAndExplanationAsPlainText) {
    AppFixture fixture;
    App app(fixture.options);
    MessageBoxResponder responder;
    // The first blank line splits the text: "Signatures for <b>Adware</b> missing" becomes the
    // main text, and everything after it, its own blank line included, becomes the informative
    // text.
    app.UI().ShowMessage(QStringLiteral("Signatures for <b>Adware</b> missing\n\nReplace "
                                        "<i>signatures.xml</i>.\n\nThen try again."));
    ASSERT_EQ(responder.seen.size(), 1);
    EXPECT_EQ(responder.seen[0].text, QStringLiteral("Signatures for <b>Adware</b> missing"));
    EXPECT_EQ(responder.seen[0].informativeText,
              QStringLiteral("Replace <i>signatures.xml</i>.\n\nThen try again."));
    // Texts from files and errors are never read as markup: what shows is the text as it stands.
    EXPECT_EQ(responder.seen[0].textFormat, Qt::PlainText);

    // With no blank line, the whole string is the main text and the informative text stays empty.
    app.UI().ShowMessage(QStringLiteral("One line only"));
    ASSERT_EQ(responder.seen.size(), 2);
    EXPECT_EQ(responder.seen[1].text, QStringLiteral("One line only"));
    EXPECT_TRUE(responder.seen[1].informativeText.isEmpty());
}

// Return answers No when No is the default, and nothing at all when there is no default.
TEST(QtUserInterface, QuestionsKeepTheirDefaultAnswer) {
    AppFixture fixture;
    App app(fixture.options);
    {
        bool defaultIsNo = false;
        MessageBoxResponder responder([&](QMessageBox* box) {
            // Checked inside the callback, while the box and its buttons still exist.
            defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
            PressReturn(box);
        });
        // With No as the default, Return answers No, so `AskYesNo` returns false.
        EXPECT_FALSE(app.UI().AskYesNo(QStringLiteral("Quit Safari?"), DefaultAnswer::No));
        EXPECT_TRUE(defaultIsNo);
    }
    {
        bool openAfterReturn = false;
        MessageBoxResponder responder([&](QMessageBox* box) {
            // With no default, Return must not answer: the box is still visible afterwards, and
            // Yes is clicked to end it.
            PressReturn(box);
            openAfterReturn = box->isVisible();
            box->button(QMessageBox::Yes)->click();
        });
        EXPECT_TRUE(app.UI().AskYesNo(QStringLiteral("Restart now?"), DefaultAnswer::None));
        EXPECT_TRUE(openAfterReturn);
    }
    {
        MessageBoxResponder responder; // Escape's button
        // The responder with no callback must make `AskYesNo` return false.
        EXPECT_FALSE(app.UI().AskYesNo(QStringLiteral("Restart now?"), DefaultAnswer::None));
    }
}

TEST(QtUserInterface, DisableScanningReachesTheMainWindow) {
    AppFixture fixture;
    App app(fixture.options);
    app.UI().DisableScanning();
    // `DisableScanning` leaves a main window in place whose scanning is turned off.
    ASSERT_NE(app.ExistingMainWindow(), nullptr);
    EXPECT_FALSE(app.ExistingMainWindow()->ScanningEnabled());
}

TEST(ProgressWindow, ShowsMessageAndCountsSteps) {
    AppFixture fixture;
    App app(fixture.options);
    std::unique_ptr<ProgressReporter> progress = app.UI().CreateProgressWindow();
    // The port's progress reporter must be a real `ProgressWindow`, so its child label and bar can
    // be looked up by object name.
    auto* window = dynamic_cast<ProgressWindow*>(progress.get());
    ASSERT_NE(window, nullptr);
    auto* label = window->findChild<QLabel*>(QStringLiteral("labelProgressMessage"));
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("ctlProgress"));
    EXPECT_FALSE(window->isVisible()); // hidden until started

    progress->StartWithMessage(QStringLiteral("Scanning for adware"),
                               QStringLiteral("Beginning scan..."), 3);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Scanning for adware"));
    EXPECT_EQ(label->text(), QStringLiteral("Beginning scan..."));
    // The third argument of `StartWithMessage` becomes the bar's maximum, and the bar starts at 0.
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 0);

    // An empty message moves the bar on but keeps the label text; a non-empty one replaces it.
    progress->IncrementBar(QString()); // keeps the start message
    EXPECT_EQ(label->text(), QStringLiteral("Beginning scan..."));
    EXPECT_EQ(bar->value(), 1);
    progress->IncrementBar(QStringLiteral("Scanning for VSearch"));
    EXPECT_EQ(label->text(), QStringLiteral("Scanning for VSearch"));
    EXPECT_EQ(bar->value(), 2);

    // The user cannot close it; its owner can.
    window->close();
    EXPECT_TRUE(window->isVisible());
    progress->Close();
    EXPECT_FALSE(window->isVisible());

    // Started without a maximum: no measurable progress.
    progress->StartWithMessage(QStringLiteral("Updating"), QStringLiteral("Checking..."));
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    progress->Close();
}
