#include "cli/CliSession.h"

#include "scanner/CAdwareScanner.h"

#include <QFileInfo>

CliOptions CliOptions::Parse(const QStringList& arguments, const QStringList& allowed) {
    CliOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.startsWith(QStringLiteral("--"))) {
            options.positional << argument;
            continue;
        }
        if (!allowed.contains(argument)) {
            options.error = QStringLiteral("unknown option \"%1\"").arg(argument);
            return options;
        }
        const bool takesValue = argument == u"--home" || argument == u"--public-key" ||
                                argument == u"--output" || argument == u"--compare";
        if (takesValue && i + 1 >= arguments.size()) {
            options.error = QStringLiteral("%1 needs a value").arg(argument);
            return options;
        }
        if (argument == u"--home") {
            options.home = arguments.at(++i);
        } else if (argument == u"--public-key") {
            options.publicKey = QFileInfo(arguments.at(++i)).absoluteFilePath();
        } else if (argument == u"--output") {
            options.output = arguments.at(++i);
        } else if (argument == u"--compare") {
            options.compare = arguments.at(++i);
        } else if (argument == u"--offline") {
            options.offline = true;
        } else if (argument == u"--json") {
            options.json = true;
        } else if (argument == u"--remove") {
            options.remove = true;
        } else if (argument == u"--yes") {
            options.yes = true;
        }
    }
    if (!options.home.isEmpty() && !QFileInfo(options.home).isDir()) {
        options.error = QStringLiteral("the home folder \"%1\" does not exist").arg(options.home);
    }
    return options;
}

CliSession::CliSession(const CliOptions& options) {
    pServices.folders = SpecialFolders::ForHome(options.home);
    pServices.ui = &pUI;
    pServices.network = &pNetwork;
    pScripts = std::make_unique<HelperScripts>(pServices.folders.resources, pServices.folders.home);
    pServices.scripts = pScripts.get();
    pServices.publicKeyPath = options.publicKey;
    pServices.offline = options.offline;
}

CliSession::~CliSession() = default;

CAdwareScanner& CliSession::Scanner() {
    if (!pScanner) {
        pScanner = std::make_unique<CAdwareScanner>(pServices);
    }
    return *pScanner;
}
