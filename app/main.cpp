#include "app/App.h"
#include "platform/AppVersion.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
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
    if (commandLine.help) {
        std::fputs(AppCommandLine::Usage().toUtf8().constData(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("Purgewell %s\n", AppVersion::Long().toUtf8().constData());
        return 0;
    }

    App app(commandLine.options);
    app.Start();
    return QApplication::exec();
}
