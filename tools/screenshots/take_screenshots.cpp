// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the pictures of the main window and of the detection window that the software centres
// show: the application starts off screen over a copy of a home folder, offline, and scans it.
//
// usage: take-screenshots HOME OUTPUT_FOLDER
// writes OUTPUT_FOLDER/main-window.png and OUTPUT_FOLDER/detection-window.png.

#include "app/App.h"
#include "config/AppConfig.h"
#include "ui/AdwareDetectionWindow.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
bool Save(QWidget* window, const QString& path) {
    if (!window->grab().save(path, "PNG")) {
        std::fprintf(stderr, "take-screenshots: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s\n", path.toLocal8Bit().constData());
    return true;
}
} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Purgewell"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 3) {
        std::fprintf(stderr, "usage: take-screenshots HOME OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    // A short folder name, so that the listed paths read well.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/XXXXXX"));
    const QString home = work.filePath(QStringLiteral("home"));
    // The scan writes its log and signatures into the home: it works on a copy. A marked
    // donation keeps the start-up from asking.
    if (!work.isValid() ||
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), QString::fromLocal8Bit(argv[1]), home}) != 0 ||
        !QDir().mkpath(home + QStringLiteral("/Library/Application Support/") +
                       AppConfig::ApplicationIdentifier())) {
        std::fprintf(stderr, "take-screenshots: cannot copy %s\n", argv[1]);
        return 1;
    }

    AppOptions options;
    options.home = home;
    options.offline = true;
    App app(options);
    app.AlreadyDonated(true);

    // The windows are looked for from the event loop, since the scan may run its own loops.
    enum class Step { MainWindow, Scanning, Done } step = Step::MainWindow;
    int status = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (step == Step::MainWindow) {
            MainWindow* window = app.ExistingMainWindow();
            if (!window || !window->isVisible()) {
                return;
            }
            step = Step::Scanning;
            if (!Save(window, output.filePath(QStringLiteral("main-window.png")))) {
                status = 1;
                QApplication::exit(1);
                return;
            }
            QTimer::singleShot(0, window, &MainWindow::Scan);
        } else if (step == Step::Scanning) {
            AdwareDetectionWindow* window = app.OpenDetectionWindow();
            if (!window || !window->isVisible() || window->AdwareDetections().empty()) {
                return;
            }
            step = Step::Done;
            status = Save(window, output.filePath(QStringLiteral("detection-window.png"))) ? 0 : 1;
            window->FileClose();
            QApplication::exit(status);
        }
    });
    poll.start(200);
    // A run that never shows its windows ends rather than waiting for ever.
    QTimer::singleShot(60000, [&] {
        std::fprintf(stderr, "take-screenshots: the windows did not appear\n");
        QApplication::exit(1);
    });
    app.Start();
    return QApplication::exec();
}
