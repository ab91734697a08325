// SPDX-License-Identifier: GPL-3.0-or-later
// Every window on a 1440x900 screen at the scales people use: each lies on the screen and shows
// every control whole. Qt reads the screen and its scale once per process, so the test starts its
// own program again for each scale, on an off-screen platform given that screen.
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "support/AppTestSupport.h"
#include "support/WindowTestSupport.h"
#include "ui/AboutWindow.h"
#include "ui/AdwareDetectionWindow.h"
#include "ui/AdwareRemovalFollowupWindow.h"
#include "ui/DonationRequestWindow.h"
#include "ui/MainWindow.h"
#include "ui/MessageWindow.h"
#include "ui/NextStepsWindow.h"
#include "ui/ProgressWindow.h"
#include "ui/ReportSendWindow.h"
#include "ui/RestoreWindow.h"
#include "ui/SysReportWindow.h"
#include "ui/UpdateWindow.h"
#include "update/Appcast.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// This variable carries the scale to the child process and is also the child's signal to run.
// Without it, EveryWindowFitsThisScreen skips.
constexpr char kScaleVariable[] = "PURGEWELL_GEOMETRY_SCALE";
// The screen size in device pixels. The logical size is this divided by the scale, for example
// 960x600 at 1.5 and 720x450 at 2.
const QSize kScreen(1440, 900);

// A finding with a long path, as the detection window lists it.
class PathFinding : public CAdwareRemovalAction {
public:
    // A file finding whose description is the given path and which has no removal steps, so it
    // only fills rows in the list.
    PathFinding(const QString& family, const QString& path)
        : CAdwareRemovalAction(family), pPath(path) {}
    Kind kind() const override { return Kind::File; }
    QString Description() const override { return pPath; }
    std::vector<RemovalStep> Steps() const override { return {}; }

private:
    QString pPath;
};

std::vector<std::shared_ptr<CAdwareDetectionGroup>> Findings(const QString& home) {
    std::vector<std::shared_ptr<CAdwareDetectionGroup>> groups;
    // Two families of 12 long paths each give 24 rows. The family starting with 'S' is marked as
    // damaging one browser, so both values of that flag appear.
    for (const QString& family : {QStringLiteral("Coupon Helper"), QStringLiteral("Search Pal")}) {
        auto group = std::make_shared<CAdwareDetectionGroup>(family);
        group->DamagesFirefox(family.startsWith(u'S'));
        for (int n = 0; n < 12; ++n) {
            group->AppendAdware(std::make_shared<PathFinding>(
                family, home + QStringLiteral("/.config/google-chrome/Default/Extensions/"
                                              "abcdefghijklmnopabcdefghijklmnop/1.0.%1_0/js")
                                   .arg(n)));
        }
        groups.push_back(group);
    }
    return groups;
}

// The application, with a report of its own: the snapshot window's size is under test, not its
// sections, which would ask the machine.
class GeometryApp : public App {
public:
    using App::App;
    // 200 fixed lines stand in place of the gathered sections, so the snapshot window has a long
    // text without asking the machine.
    QString SystemReport() override {
        QStringList lines;
        for (int n = 0; n < 200; ++n) {
            lines << QStringLiteral("/Library/LaunchAgents/com.example.agent-%1.plist").arg(n);
        }
        return lines.join(u'\n');
    }
};

// What is wrong with `window` as it shows now: off the screen, or a control cut.
QStringList Faults(QWidget* window, const QString& name, const QString& scale) {
    // Pending layout and show events are processed first, so the geometry read below is the one
    // actually shown.
    QCoreApplication::processEvents();
    SaveScreenshot(window, name + QStringLiteral("-scale-") + scale);
    QStringList faults;
    const QRect screen = window->screen()->availableGeometry();
    // The frame includes the title bar margins that the screen config enables, so the title bar
    // must fit on the screen as well.
    if (!screen.contains(window->frameGeometry())) {
        // QDebug writes into a new string appended to faults, so the rectangles appear in Qt's
        // usual format.
        QDebug(&faults.emplaceBack()) << name << "off the screen:" << window->frameGeometry()
                                      << "on" << screen;
    }
    for (const QString& control : ControlsOutside(window)) {
        faults << name + QStringLiteral(": ") + control + QStringLiteral(" cut");
    }
    return faults;
}
} // namespace

// Run only by the test below, in a process of its own on the screen it configured.
TEST(WindowGeometry, EveryWindowFitsThisScreen) {
    const QString scale = qEnvironmentVariable(kScaleVariable);
    if (scale.isEmpty()) {
        GTEST_SKIP() << "started by WindowGeometry.EveryWindowFitsA1440x900ScreenAtEachScale";
    }
    // Dividing a QSize by a double rounds each side. At scale 1.5 the expected logical screen is
    // 960x600.
    const QSize logical = kScreen / scale.toDouble();
    // This checks that the child really received the configured screen and scale before any window
    // is judged.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), logical);

    FakeUserInterface ui;
    AppFixture fixture(&ui);
    GeometryApp app(fixture.options);
    QStringList faults;

    MainWindow& main = app.TheMainWindow();
    main.show();
    faults << Faults(&main, QStringLiteral("main"), scale);

    auto* detection = new AdwareDetectionWindow(app);
    detection->ShowDetectedAdware(Findings(fixture.home.folders.home.NativePath()));
    detection->show();
    faults << Faults(detection, QStringLiteral("detection"), scale);
    // Every button of the detection window is on the screen, not only inside the window.
    for (QWidget* button : {static_cast<QWidget*>(detection->RemoveButton()),
                            static_cast<QWidget*>(detection->CancelButton())}) {
        // mapToGlobal gives the button's top-left corner in screen coordinates. Each button must
        // lie on the screen itself, not only inside its window's bounds.
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(detection->screen()->availableGeometry().contains(onScreen));
    }
    detection->close();

    AboutWindow about(SignatureFacts{20261201, 180});
    about.show();
    faults << Faults(&about, QStringLiteral("about"), scale);

    NextStepsWindow nextSteps(app);
    nextSteps.show();
    faults << Faults(&nextSteps, QStringLiteral("next-steps"), scale);

    RestoreWindow restore(app);
    restore.show();
    faults << Faults(&restore, QStringLiteral("restore"), scale);

    // ShowNew returns null when the report cannot be gathered. The messages shown are then added
    // to the failure.
    if (SysReportWindow* snapshot = SysReportWindow::ShowNew(app)) {
        faults << Faults(snapshot, QStringLiteral("snapshot"), scale);
        snapshot->close();
    } else {
        ADD_FAILURE() << "the snapshot window did not open: "
                      << ui.messages.join(u'\n').toStdString();
    }

    AdwareRemovalFollowupWindow followup;
    followup.show();
    faults << Faults(&followup, QStringLiteral("followup"), scale);
    // Each window is closed or hidden once measured, so it does not stay on top of the windows
    // measured after it.
    followup.accept();

    ReportSendWindow send(app);
    send.show();
    faults << Faults(&send, QStringLiteral("report-send"), scale);
    send.hide();

    DonationRequestWindow donation(app);
    donation.show();
    faults << Faults(&donation, QStringLiteral("donation"), scale);
    donation.hide();

    AppcastItem update;
    update.shortVersion = QStringLiteral("2.1");
    update.description = QStringLiteral("<ul><li>Faster scans</li><li>More signatures</li></ul>");
    UpdateWindow updateWindow(update, QStringLiteral("2.0"));
    updateWindow.show();
    faults << Faults(&updateWindow, QStringLiteral("update"), scale);
    updateWindow.hide();

    ProgressWindow progress;
    // Cancel is offered before the window starts, so it is measured as it looks when cancelling is
    // possible.
    progress.OfferCancel([] {});
    progress.StartWithMessage(QStringLiteral("Scanning for adware"),
                              QStringLiteral("Beginning scan..."), 3);
    faults << Faults(&progress, QStringLiteral("progress"), scale);
    progress.Close();

    // A message long enough to pass the screen's height at a large scale.
    WhenModal<MessageWindow>([&](MessageWindow* window) {
        faults << Faults(window, QStringLiteral("message"), scale);
        window->OKButton()->click();
    });
    QStringList lines;
    // Forty lines, each with the full home path, make the message both tall and wide.
    for (int n = 0; n < 40; ++n) {
        lines << QStringLiteral("Could not move %1/Library/LaunchAgents/agent-%2.plist: "
                                "Permission denied")
                     .arg(fixture.home.folders.home.NativePath())
                     .arg(n);
    }
    MessageWindow::ShowMessage(QStringLiteral("Purgewell"), QPixmap(),
                               QStringLiteral("Some items could not be removed"),
                               lines.join(u'\n'), QStringLiteral("https://example.invalid/help"),
                               QStringLiteral("OK"), QStringLiteral("Cancel"),
                               QStringLiteral("More Info"));

    // All faults from every window are reported together in one failure, one per line.
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST(WindowGeometry, EveryWindowFitsA1440x900ScreenAtEachScale) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString config = work.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The off-screen platform reads this config: one screen at the origin, 1440x900, 96 dpi
    // logical and base, device pixel ratio 1, with window frame margins turned on.
    file.write(QStringLiteral("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"S\", "
                              "\"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                              "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(kScreen.width())
                   .arg(kScreen.height())
                   .toUtf8());
    file.close();
    // For each scale, the test binary starts itself again with a filter that selects only the
    // child test.
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PURGEWELL_TEST_QPA"),
                           QStringLiteral("offscreen:configfile=") + config);
        // QT_SCALE_FACTOR makes Qt scale every window of the child process by this factor.
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        environment.insert(QString::fromLatin1(kScaleVariable), QString::fromLatin1(scale));
        child.setProcessEnvironment(environment);
        // Merging the output channels puts the child's stderr into the text quoted when the child
        // fails.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WindowGeometry.EveryWindowFitsThisScreen")});
        // waitForFinished takes milliseconds, so the child gets four minutes before this assert
        // fails.
        ASSERT_TRUE(child.waitForFinished(240000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // A skipped test also exits with 0, so the output must also report one passed test. This
        // proves the child actually ran the checks.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test.")))
            << output.toStdString();
    }
}
