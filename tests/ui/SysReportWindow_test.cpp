// SPDX-License-Identifier: GPL-3.0-or-later
// The system snapshot window and the report submission window.
#include "app/App.h"
#include "config/AppConfig.h"
#include "logging/RuntimeException.h"
#include "scanner/CAdwareScanner.h"
#include "scripts/HelperScripts.h"
#include "support/AppTestSupport.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"
#include "support/WindowTestSupport.h"
#include "ui/CButtonLink.h"
#include "ui/MainWindow.h"
#include "ui/ReportSendWindow.h"
#include "ui/SysReportWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Scripts that answer the report's questions and record the mail they are handed.
class MailScripts : public HelperScripts {
public:
    // The test home's resources and home folders go to the base, so any script not overridden here
    // runs against the test home.
    explicit MailScripts(const SpecialFolders& folders)
        : HelperScripts(folders.resources, folders.home) {}
    // Fixed answers put known lines into the report, such as the login items section and the
    // system version line that the snapshot test looks for.
    QString GetLoginItems() override { return QStringLiteral("Dropbox"); }
    QString GetSystemVersion() override { return QStringLiteral("10.9.5"); }
    // The mail is recorded before the optional throw. A send that fails therefore still counts as
    // one handed mail, which the failure test checks with mails.size() == 1.
    void SendEmailToMe(const QString& subject, const QString& body) override {
        mails.emplace_back(subject, body);
        if (failMail) {
            // The failure test expects exactly this text to reach the user as the only message.
            throw RuntimeException(1, QStringLiteral("xdg-email is not installed.\n\n"
                                                     "SendEmailToMe.sh"));
        }
    }
    // Each pair holds the subject first and the body second, in the order the calls arrived.
    std::vector<std::pair<QString, QString>> mails;
    // A test sets this before submitting, and from then on every send throws.
    bool failMail = false;
};

class TestApp : public App {
public:
    // The scripts are replaced after App's constructor has run. The scanner is created only when
    // asked, so a fixture can build an app that has no scanner.
    TestApp(TestHome& home, FakeUserInterface& ui, bool withScanner) : App(Options(home, ui)) {
        auto scripts = std::make_unique<MailScripts>(home.folders);
        // The raw pointer is taken before the move so tests can reach the recorded mails. pScripts
        // owns the object, so the pointer stays valid only as long as the app.
        mailScripts = scripts.get();
        pScripts = std::move(scripts);
        if (withScanner) {
            CreateScanner();
        }
    }
    MailScripts* mailScripts = nullptr;

private:
    // Every fixture app runs with its offline option set, and quit is a lambda that ignores the
    // code it is handed.
    static AppOptions Options(TestHome& home, FakeUserInterface& ui) {
        AppOptions options;
        options.folders = home.folders;
        options.ui = &ui;
        options.offline = true;
        options.quit = [](int) {};
        return options;
    }
};

// Only visible top-level SysReportWindows are collected, so a window that has been hidden is not
// counted.
QList<SysReportWindow*> ReportWindows() {
    QList<SysReportWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<SysReportWindow*>(widget); window && window->isVisible()) {
            windows << window;
        }
    }
    return windows;
}

// Shown when Submit is clicked while the scanner has no log file yet.
const QString kNotScanned =
    QStringLiteral("Your computer has not been scanned!\n\nPlease scan your computer for adware "
                   "before submitting a report to Blue Lantern.");
// Asked with no default answer before the send window opens. Answering no ends the submission.
const QString kReady = QStringLiteral(
    "Be sure you are ready to submit a report!\n\nBefore sending your report to Blue Lantern, "
    "please consult the FAQ in the Purgewell help. Reports should only be sent if you have "
    "exhausted all other solutions and are still having ad problems. Are you ready to send your "
    "report now?");
// The send window checks the description first. This message is its answer to an empty description
// or to the placeholder text.
const QString kNoDescription =
    QStringLiteral("Please enter a description of the problem.\n\nThe description should "
                   "include details about what you are seeing happen in your web browser(s).");
// This is the send window's second check, shown once the description passes but no browser box is
// ticked.
const QString kNoBrowser = QStringLiteral(
    "Please indicate which browsers are affected.\n\nPlease indicate which browsers are "
    "experiencing the problem. If you do not use one of these three browsers, test with Safari "
    "and see if the problem occurs there.");

// An application over a test home, with fake tools for every command of the report that would
// otherwise ask the machine or the network.
class SnapshotWindows : public ::testing::Test {
protected:
    // The initializer reads home.Path(). That works only because home is declared before tools,
    // and members are built in declaration order.
    explicit SnapshotWindows(bool withScanner = true)
        : tools(home.Path() + QStringLiteral("/fake-tools")) {
        tools.AddTool(QStringLiteral("groups"), QStringLiteral("echo 'tester : tester'"));
        // crontab fails with exit status 1, so the report is gathered through that command's error
        // path rather than from a listing.
        tools.AddTool(QStringLiteral("crontab"), QStringLiteral("exit 1"));
        tools.AddTool(QStringLiteral("nslookup"),
                      QStringLiteral("printf 'Server:\\t\\t10.0.0.53\\n'"));
        // The snapshot test expects this exact uptime line to follow the system version line in
        // the report.
        tools.AddTool(QStringLiteral("uptime"), QStringLiteral("echo ' 10:00 up 1 day'"));
        // One launch agent in the test home gives the report a known line ending in "
        // com.example.agent.plist".
        home.WriteFile(QStringLiteral("Library/LaunchAgents/com.example.agent.plist"), "x");
        app = std::make_unique<TestApp>(home, ui, withScanner);
    }
    // Report windows are deleted before the app is reset, so none of them outlives the App it was
    // shown from.
    ~SnapshotWindows() override {
        for (SysReportWindow* window : ReportWindows()) {
            delete window;
        }
        app.reset();
    }

    void MarkScanned() {
        // An empty file at the scanner's log path is enough for HasDoneScan to return true, as the
        // assert confirms. Tests that need Submit past its first gate call this before opening the
        // window.
        QFile(app->GetScanner()->GetLogFile().NativePath()).open(QIODevice::WriteOnly);
        ASSERT_TRUE(app->GetScanner()->HasDoneScan());
    }

    TestHome home;
    FakeToolsOnPath tools;
    FakeUserInterface ui;
    std::unique_ptr<TestApp> app;
};

TEST_F(SnapshotWindows, SnapshotWindowShowsTheReport) {
    SysReportWindow* window = SysReportWindow::ShowNew(*app);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("System Snapshot"));
    // Its usual size, as far as the screen (800x600 here) has room for it and its title bar.
    EXPECT_EQ(window->width(), 650);
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
    // An empty list means no control of the window is cut by its edges.
    EXPECT_EQ(ControlsOutside(window), QStringList());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    const struct {
        QPushButton* button;
        const char* caption;
    } buttons[] = {
        {window->SubmitButton(), "Submit to Blue Lantern"},
        {window->SaveButton(), "Save Report"},
        {window->CopyButton(), "Copy to Clipboard"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.caption);
        // All three buttons must end above the report text, so the buttons form a row over it.
        EXPECT_LT(b.button->geometry().bottom(), window->ReportText()->y());
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
    }
    QPlainTextEdit* text = window->ReportText();
    EXPECT_EQ(text->width(), window->width());
    EXPECT_TRUE(text->isReadOnly());
    const QString report = text->toPlainText();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Purgewell "))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\nMac OS X version 10.9.5\n 10:00 up 1 day\n\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("Login items\n---------------\nDropbox\n\n")));
    EXPECT_TRUE(
        report.contains(QStringLiteral(" com.example.agent.plist\n\nSystem launch agents")));
    // No scan has run in this test, so the report's last section says no log file was found.
    EXPECT_TRUE(report.endsWith(QStringLiteral("Scan log\n---------------\nNo log file found")));
    SaveScreenshot(window, QStringLiteral("system-snapshot-window"));

    // The Submit button keeps to the right edge, the report fills the window.
    const int submitFromRight = window->width() - window->SubmitButton()->x();
    const QRect save = window->SaveButton()->geometry();
    window->resize(window->width() + 100, window->height() + 50);
    // Processing events lets the layout apply the resize before anything is measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->width() - window->SubmitButton()->x(), submitFromRight);
    EXPECT_EQ(text->width(), window->width());
    // A QRect's bottom is top plus height minus 1. A bottom of height() - 1 therefore means the
    // text reaches the window's last row.
    EXPECT_EQ(text->geometry().bottom(), window->height() - 1);
    EXPECT_EQ(window->SaveButton()->geometry(), save);

    // Copy puts the whole text on the clipboard; Close Window closes this window only.
    window->CopyButton()->click();
    // The fake interface records the clipboard as an event, so the last event must carry the whole
    // report.
    EXPECT_EQ(ui.events.last(), QStringLiteral("clipboard: ") + report);
    // The button says it copied, then reads as before.
    EXPECT_EQ(window->CopyButton()->text(), QStringLiteral("Copied"));
    // WaitUntil polls until the caption reads as before or the limit passes, which shows the
    // "Copied" caption is only temporary.
    EXPECT_TRUE(WaitUntil(
        [&] { return window->CopyButton()->text() == QStringLiteral("Copy to Clipboard"); }, 10000));
    EXPECT_EQ(window->CloseAction()->shortcut(), QKeySequence(QKeySequence::Close));
    // QPointer becomes null when its object is destroyed. Delivering DeferredDelete runs any
    // pending deleteLater, so a null guard shows that the Close action deleted the window.
    QPointer<SysReportWindow> guard(window);
    window->CloseAction()->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(SnapshotWindows, EachSnapshotOpensAnotherWindow) {
    // Two snapshots in a row must give two distinct visible windows and no message, rather than
    // reusing the first window.
    app->TheMainWindow().TakeSnapshot();
    app->TheMainWindow().TakeSnapshot();
    const QList<SysReportWindow*> windows = ReportWindows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_NE(windows.at(0), windows.at(1));
    EXPECT_TRUE(ui.messages.isEmpty());
}

class SnapshotWindowsWithoutScanner : public SnapshotWindows {
protected:
    SnapshotWindowsWithoutScanner() : SnapshotWindows(false) {}
};

TEST_F(SnapshotWindowsWithoutScanner, AReportThatCannotBeGatheredIsShownAndTheWindowCloses) {
    // Without a scanner, ShowNew returns null, shows exactly one message, and leaves no visible
    // report window behind.
    EXPECT_EQ(SysReportWindow::ShowNew(*app), nullptr);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Unknown error gathering system "
                                                      "information.\n\nThe scanner has not been "
                                                      "made.")});
    EXPECT_TRUE(ReportWindows().isEmpty());
}

TEST_F(SnapshotWindows, SubmitBeforeAScanOnlyTellsTheUserToScan) {
    SysReportWindow* window = SysReportWindow::ShowNew(*app);
    ASSERT_TRUE(window);
    // A yes answer is queued, yet no question may be asked, because the not-scanned check comes
    // before the question. No send window may be left open either.
    ui.QueueAnswer(true);
    window->SubmitButton()->click();
    EXPECT_EQ(ui.messages, QStringList{kNotScanned});
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(app->OpenReportSendWindow(), nullptr);
}

TEST_F(SnapshotWindows, SubmitAnsweredNoSendsNothing) {
    MarkScanned();
    SysReportWindow* window = SysReportWindow::ShowNew(*app);
    ASSERT_TRUE(window);
    ui.QueueAnswer(false);
    window->SubmitButton()->click();
    // Answering no stops the submission right after the question: no message, no send window, no
    // mail.
    EXPECT_EQ(ui.events.last(), QStringLiteral("question (no default): ") + kReady);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(app->OpenReportSendWindow(), nullptr);
    EXPECT_TRUE(app->mailScripts->mails.empty());
}

TEST_F(SnapshotWindows, SubmitPassesBothGatesAndHandsTheMailToTheScript) {
    MarkScanned();
    SysReportWindow* window = SysReportWindow::ShowNew(*app);
    ASSERT_TRUE(window);
    const QString report = window->ReportText()->toPlainText();
    bool checked = false;
    // The callback runs while the send window is open modally inside the Submit click below. The
    // checks after that click therefore see the state left once the whole exchange has finished.
    WhenModal<ReportSendWindow>([&](ReportSendWindow* send) {
        checked = true;
        EXPECT_EQ(send->windowTitle(), QStringLiteral("Send Report?"));
        EXPECT_EQ(ControlsOutside(send), QStringList());
        // With no close button, the dialog can end only through its own buttons or a reject.
        EXPECT_FALSE(send->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(send->ReportText(), report);
        const struct {
            const char* name;
            QString text;
        } labels[] = {
            {"Label1", "STOP! Before sending, read these directions:"},
            {"Label2",
             QStringLiteral("What you should do before sending a report:\n\n"
                            " \u2022 Scan and remove all adware, being sure to follow any "
                            "directions\n \u2022 Check to see if the ads are gone\n \u2022 If the "
                            "ads aren't gone, see the following web page:")},
            {"Label5", AppConfig::ServerPageURL("/kb/unsolved.php")},
            {"Label3",
             "If you have done all these things and your ad problems have not been solved, you "
             "may have new adware. Please fill in the information below and send the report."},
            {"Label4", "Affected browsers:"},
        };
        for (const auto& l : labels) {
            SCOPED_TRACE(l.name);
            auto* label = send->findChild<QLabel*>(QString::fromLatin1(l.name));
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), l.text);
        }
        // The label holding the server page address must be a CButtonLink, so it can be clicked.
        EXPECT_TRUE(qobject_cast<CButtonLink*>(send->findChild<QLabel*>("Label5")));
        EXPECT_TRUE(send->findChild<QLabel*>("Label1")->font().bold());
        EXPECT_TRUE(send->findChild<QLabel*>("Label4")->alignment() & Qt::AlignRight);
        EXPECT_EQ(send->SubmitButton()->text(), QStringLiteral("Send Report With Mail"));
        for (QCheckBox* box : {send->SafariBox(), send->ChromeBox(), send->FirefoxBox()}) {
            EXPECT_FALSE(box->isChecked());
        }
        // Tab order: description, Send, Cancel, the three browsers, Help.
        const QList<QWidget*> order = {
            send->CommentText(), send->SubmitButton(), send->CancelButton(), send->SafariBox(),
            send->ChromeBox(),   send->FirefoxBox(),   send->HelpButton()};
        // Widgets with no focus policy are skipped between entries, as Tab would skip them. The
        // next widget that can take focus must then be the next one in the list.
        for (int i = 0; i + 1 < order.size(); ++i) {
            QWidget* next = order.at(i)->nextInFocusChain();
            while (next && next->focusPolicy() == Qt::NoFocus) {
                next = next->nextInFocusChain();
            }
            EXPECT_EQ(next, order.at(i + 1)) << order.at(i)->objectName().toStdString();
        }

        // The hint shows while the field is empty; there is no text to delete first.
        QPlainTextEdit* comment = send->CommentText();
        EXPECT_EQ(comment->placeholderText(), QStringLiteral("Enter problem description..."));
        EXPECT_EQ(comment->toPlainText(), QString());
        SaveScreenshot(send, QStringLiteral("report-send-window"));

        // The placeholder in capitals is no description.
        comment->setPlainText(QStringLiteral("ENTER PROBLEM DESCRIPTION..."));
        send->SubmitButton()->click();
        EXPECT_EQ(ui.messages.last(), kNoDescription);
        // Nor is nothing.
        comment->clear();
        send->SubmitButton()->click();
        EXPECT_EQ(ui.messages.last(), kNoDescription);
        // Spaces are a description; no browser is ticked yet.
        comment->setPlainText(QStringLiteral("   "));
        send->SubmitButton()->click();
        EXPECT_EQ(ui.messages.last(), kNoBrowser);
        EXPECT_TRUE(app->mailScripts->mails.empty());

        // With two boxes ticked, this Submit hands the mail on and closes the window, which ends
        // the modal click above.
        send->ChromeBox()->setChecked(true);
        send->FirefoxBox()->setChecked(true);
        send->SubmitButton()->click();
    });
    ui.QueueAnswer(true);
    window->SubmitButton()->click();
    EXPECT_TRUE(checked);
    // Exactly the three rejections were shown, and nothing after the final Submit, which
    // succeeded.
    EXPECT_EQ(ui.messages, (QStringList{kNoDescription, kNoDescription, kNoBrowser}));
    ASSERT_EQ(app->mailScripts->mails.size(), 1u);
    EXPECT_EQ(app->mailScripts->mails.at(0).first, QStringLiteral("My system report"));
    // The body is "Affected browsers: ", then the ticked names joined by ", ", a newline, the
    // description as typed, a blank line and the report. Spaces as the description give "\n
    // \n\n" before the report.
    EXPECT_EQ(app->mailScripts->mails.at(0).second,
              QStringLiteral("Affected browsers: Chrome, Firefox\n   \n\n") + report);
    // The send window is gone; the snapshot stays.
    EXPECT_EQ(app->OpenReportSendWindow(), nullptr);
    // Sending closes only the send window, and the snapshot it was opened from stays visible.
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SnapshotWindows, CancelSendsNothingAndTheNextUseStartsAfresh) {
    MarkScanned();
    SysReportWindow* window = SysReportWindow::ShowNew(*app);
    ASSERT_TRUE(window);
    QPointer<ReportSendWindow> first;
    WhenModal<ReportSendWindow>([&](ReportSendWindow* send) {
        first = send;
        send->SafariBox()->setChecked(true);
        send->CommentText()->setPlainText(QStringLiteral("Pop-ups everywhere"));
        // Help opens the documentation file through the interface, recorded as an "open file:"
        // event. Cancel then closes the window without sending.
        send->HelpButton()->click();
        send->CancelButton()->click();
    });
    ui.QueueAnswer(true);
    window->SubmitButton()->click();
    EXPECT_TRUE(app->mailScripts->mails.empty());
    EXPECT_TRUE(ui.events.contains(QStringLiteral("open file: ") +
                                   home.folders.resources.NativePath() +
                                   QStringLiteral("/Purgewell documentation.pdf")));
    // The cancelled window is deleted through deleteLater, so delivering DeferredDelete must null
    // the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    bool fresh = false;
    // The second send window must start with no box ticked and an empty description, so nothing
    // typed into the cancelled one carries over.
    WhenModal<ReportSendWindow>([&](ReportSendWindow* send) {
        fresh = !send->SafariBox()->isChecked() &&
                send->CommentText()->toPlainText().isEmpty();
        // In a QDialog, reject is what the Escape key triggers.
        send->reject(); // Escape
    });
    ui.QueueAnswer(true);
    window->SubmitButton()->click();
    EXPECT_TRUE(fresh);
    EXPECT_TRUE(app->mailScripts->mails.empty());
}

TEST_F(SnapshotWindows, AMailScriptThatFailsIsShownAndTheWindowCloses) {
    MarkScanned();
    app->mailScripts->failMail = true;
    SysReportWindow* window = SysReportWindow::ShowNew(*app);
    ASSERT_TRUE(window);
    WhenModal<ReportSendWindow>([&](ReportSendWindow* send) {
        send->CommentText()->setPlainText(QStringLiteral("Ads"));
        send->SafariBox()->setChecked(true);
        send->SubmitButton()->click();
    });
    ui.QueueAnswer(true);
    window->SubmitButton()->click();
    // One mail was handed on before the throw. The exception's text is then the only message
    // shown, and the send window is closed.
    EXPECT_EQ(app->mailScripts->mails.size(), 1u);
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("xdg-email is not installed.\n\nSendEmailToMe.sh")});
    EXPECT_EQ(app->OpenReportSendWindow(), nullptr);
}

TEST_F(SnapshotWindows, SaveWritesExactlyTheShownText) {
    SysReportWindow* window = SysReportWindow::ShowNew(*app);
    ASSERT_TRUE(window);
    const QString report = window->ReportText()->toPlainText();
    const QString saved = home.Path() + QStringLiteral("/saved/Purgewell System Report.txt");
    QDir().mkpath(home.Path() + QStringLiteral("/saved"));

    // Cancelled: nothing written, nothing shown.
    window->SaveButton()->click();
    // No file name is queued, so the fake save dialog ends as cancelled. The event records its
    // title, its MIME type and its extensions, separated by " | ".
    EXPECT_EQ(ui.events.last(), QStringLiteral("save dialog: Purgewell System Report | "
                                               "text/plain | txt;text"));
    EXPECT_TRUE(QDir(home.Path() + QStringLiteral("/saved")).isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());

    // Saved, over an older file: byte for byte the shown text.
    QFile old(saved);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file holds 100000 bytes, far more than the report. A save that did not truncate it
    // would leave trailing 'x's, and the byte comparison would fail.
    old.write(QByteArray(100000, 'x'));
    old.close();
    ui.QueueSaveFileName(saved);
    window->SaveButton()->click();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved bytes must be the UTF-8 form of the text shown in the window.
    EXPECT_EQ(file.readAll(), report.toUtf8());
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(SnapshotWindows, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    SysReportWindow* window = SysReportWindow::ShowNew(*app);
    ASSERT_TRUE(window);
    const QString readOnly = home.Path() + QStringLiteral("/read-only");
    QDir().mkpath(readOnly);
    // Owner read and search without write means a user who is not root cannot create a file in
    // this folder.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString notAFolder = home.WriteFile(QStringLiteral("../plain-file"), "keep");
    struct Case {
        QString path;
        QString folder;
    };
    // A path under a regular file cannot be created, because its parent is not a folder.
    QList<Case> cases = {{notAFolder + QStringLiteral("/report.txt"), QString()}};
    // The administrator writes into any folder whatever its permissions: for root the folder is
    // one the kernel lets nobody create files in.
    if (::geteuid() != 0) {
        cases << Case{readOnly + QStringLiteral("/report.txt"), readOnly};
    } else {
        cases << Case{QStringLiteral("/proc/Purgewell System Report.txt"), QString()};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Messages are cleared for each case, so exactly one new message must follow each failed
        // save.
        ui.messages.clear();
        ui.QueueSaveFileName(c.path);
        window->SaveButton()->click();
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages.at(0).startsWith(
            QStringLiteral("Unable to save the report.\n\nThe file \"%1\" could not be written: ")
                .arg(c.path)))
            << ui.messages.at(0).toStdString();
        // A failed save must leave no file, whole or partial, at the chosen path.
        EXPECT_FALSE(QFile::exists(c.path));
        if (!c.folder.isEmpty()) {
            EXPECT_TRUE(QDir(c.folder).isEmpty());
        }
    }
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    // The regular file used as a fake parent keeps its content untouched.
    EXPECT_EQ(plain.readAll(), QByteArray("keep"));
    // Gives the owner write permission back on the read-only folder.
    QFile::setPermissions(readOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

namespace {

// The whole path on a copy of the demo home: scan, snapshot, save, and submit through the real
// mail script to a stand-in for the desktop's mail program.
TEST(SnapshotOfTheDemoHome, ShowsSavesAndSubmitsTheReport) {
    TestHome home;
    // Copying "/." with cp -a brings the demo home's whole contents, hidden files included, into
    // the test home.
    RunOrFail(QStringLiteral("cp -a '" PURGEWELL_SOURCE_DIR "/examples/demo-home/.' '%1'")
                  .arg(home.folders.home.NativePath()));
    FakeToolsOnPath tools(home.Path() + QStringLiteral("/fake-tools"));
    tools.AddTool(QStringLiteral("groups"), QStringLiteral("echo 'tester : tester'"));
    tools.AddTool(QStringLiteral("crontab"), QStringLiteral("exit 1"));
    tools.AddTool(QStringLiteral("nslookup"), QStringLiteral("printf 'Server:\\t\\t10.0.0.53\\n'"));
    const QString mail = home.Path() + QStringLiteral("/mail");
    // The fake mail command writes each argument followed by a NUL byte. The test can then split
    // on '\0' and compare whole arguments even when they contain newlines.
    tools.AddTool(
        QStringLiteral("xdg-email"),
        QStringLiteral("for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1'").arg(mail));

    FakeUserInterface ui;
    AppOptions options;
    options.folders = home.folders;
    options.ui = &ui;
    options.offline = true;
    options.quit = [](int) {};
    App app(options);
    app.CreateScanner();
    // A real scan of the demo home must find at least one group. It also writes the log whose
    // "Scan Ended" line the report must then contain.
    ASSERT_FALSE(app.GetScanner()->Scan().groups.empty());

    SysReportWindow* window = SysReportWindow::ShowNew(app);
    ASSERT_TRUE(window);
    const QString report = window->ReportText()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral(" com.genieo.engine.plist\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("/Genieo.safariextz\n     Name: ")));
    EXPECT_TRUE(report.contains(QStringLiteral("Scan log\n---------------\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("----- Scan Ended -----")));
    SaveScreenshot(window, QStringLiteral("system-snapshot-demo-home"));

    const QString saved = home.Path() + QStringLiteral("/Purgewell System Report.txt");
    ui.QueueSaveFileName(saved);
    window->SaveButton()->click();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), report.toUtf8());

    WhenModal<ReportSendWindow>([&](ReportSendWindow* send) {
        send->CommentText()->setPlainText(QStringLiteral("A toolbar I never installed."));
        send->SafariBox()->setChecked(true);
        send->SubmitButton()->click();
    });
    ui.QueueAnswer(true);
    window->SubmitButton()->click();
    // Exactly one question, the one about being ready, was asked before the send window opened.
    EXPECT_EQ(ui.questions.size(), 1);
    QFile sent(mail);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    // The split leaves an empty element after the last NUL. The checks use contains, so that
    // element does no harm.
    const QList<QByteArray> arguments = sent.readAll().split('\0');
    EXPECT_TRUE(arguments.contains(QByteArray("My system report")));
    EXPECT_TRUE(arguments.contains(AppConfig::SupportEmail().toUtf8()));
    EXPECT_TRUE(arguments.contains(
        ("Affected browsers: Safari\nA toolbar I never installed.\n\n" + report).toUtf8()));
    // This test has no fixture to delete its window, so it does so itself.
    delete window;
}

} // namespace
