// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/App.h"
#include "platform/AppVersion.h"
#include "ui/NextStepsWindow.h"

#include <QApplication>
#include <cstdio>

// Only read by a build with the address sanitizer: the web engine's own library frees some objects
// through a base of another size, which would stop the process when the Next Steps window closes.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

int main(int argc, char* argv[]) {
    // Version and usage need no display: answered before the window system is reached.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--version") {
            std::printf("Purgewell %s\n", AppVersion::Long().toUtf8().constData());
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(AppCommandLine::Usage().toUtf8().constData(), stdout);
            return 0;
        }
    }

    NextStepsWindow::PrepareApplication();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Purgewell"));
    QApplication::setApplicationVersion(AppVersion::Long());
    // Closing the main window quits; other windows coming and going (the progress window during
    // start-up, a report window) never do.
    QApplication::setQuitOnLastWindowClosed(false);

    const AppCommandLine commandLine = AppCommandLine::Parse(QApplication::arguments().mid(1));
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "Purgewell: %s\n%s", commandLine.error.toUtf8().constData(),
                     AppCommandLine::Usage().toUtf8().constData());
        return 2;
    }

    // A second start over the same home brings the running session to the front instead.
    const SpecialFolders folders =
        SpecialFolders::ForHome(commandLine.options.home, commandLine.options.systemRoot);
    const SingleInstance::Request request = commandLine.options.scanAtStart
                                                ? SingleInstance::Request::Scan
                                                : SingleInstance::Request::Activate;
    if (SingleInstance::Forward(folders.home.NativePath(), request) ==
        SingleInstance::Forwarding::Forwarded) {
        return 0;
    }

    App app(commandLine.options);
    app.Start();
    return QApplication::exec();
}
