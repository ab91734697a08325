#include "cli/Commands.h"
#include "platform/AppVersion.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
void PrintUsage(FILE* out) {
    std::fprintf(
        out, "usage: purgewell-cli --version\n"
             "       purgewell-cli scan [--home DIR] [--public-key PEM] [--offline] [--json]"
             " [--remove [--yes]]\n"
             "       purgewell-cli update [--home DIR] [--public-key PEM]\n"
             "       purgewell-cli verify FILE SIG [--public-key PEM]\n"
             "       purgewell-cli report [--home DIR] [--output FILE] [--json]\n"
             "       purgewell-cli report --compare OLD.json [--home DIR] [--json]\n"
             "       purgewell-cli check-update [--json] [--public-key PEM] [--download DIR]\n");
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("purgewell-cli"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        PrintUsage(stderr);
        return 2;
    }
    const QString command = arguments.takeFirst();
    if (command == u"--version") {
        std::printf("purgewell-cli %s\n", AppVersion::Long().toUtf8().constData());
        return 0;
    }
    if (command == u"--help" || command == u"-h") {
        PrintUsage(stdout);
        return 0;
    }
    if (command == u"scan") {
        return RunScanCommand(arguments);
    }
    if (command == u"update") {
        return RunUpdateCommand(arguments);
    }
    if (command == u"verify") {
        return RunVerifyCommand(arguments);
    }
    if (command == u"report") {
        return RunReportCommand(arguments);
    }
    if (command == u"check-update") {
        return RunCheckUpdateCommand(arguments);
    }
    std::fprintf(stderr, "purgewell-cli: unknown command \"%s\"\n", command.toUtf8().constData());
    PrintUsage(stderr);
    return 2;
}
