// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripts/HelperScripts.h"

#include "config/AppConfig.h"
#include "logging/RuntimeException.h"

#include "platform/ChildProcess.h"

#include <QProcessEnvironment>

namespace {
// Format of every RuntimeException message that Run raises: %1 is what went wrong and %2 the
// script's file name, with a blank line between them.
const QString kMessageAndPlace = QStringLiteral("%1\n\n%2");
} // namespace

HelperScripts::HelperScripts(const FileItem& resources, const FileItem& home)
    : pResources(resources), pHome(home) {}

QString HelperScripts::GetLoginItems() {
    return Run(QStringLiteral("GetLoginItems"), {});
}

QString HelperScripts::GetRootCronTasks() {
    return Run(QStringLiteral("GetRootCronTasks"), {});
}

QString HelperScripts::GetSystemVersion() {
    return Run(QStringLiteral("GetSystemVersion"), {});
}

QString HelperScripts::RemoveFiles(const QStringList& paths, const QString& destination) {
    // The destination comes first and each path follows as its own argument, so the script reads
    // the destination as $1 and the items after it.
    return Run(QStringLiteral("RemoveFiles"), QStringList{destination} + paths, true);
}

QString HelperScripts::RemoveLoginItem(const QString& name) {
    return Run(QStringLiteral("RemoveLoginItem"), {name}, true);
}

void HelperScripts::QuitApp(const QString& applicationName) {
    // QuitApp keeps the short command time-out and drops the script's output; only an exception
    // tells of a failure.
    Run(QStringLiteral("QuitApp"), {applicationName});
}

void HelperScripts::RestartComputer() {
    Run(QStringLiteral("RestartComputer"), {}, true);
}

void HelperScripts::SendEmailToMe(const QString& subject, const QString& body) {
    Run(QStringLiteral("SendEmailToMe"), {subject, body}, true);
}

QString HelperScripts::Run(const QString& scriptName, const QStringList& arguments,
                           bool mayWaitForUser) {
    const QString fileName = scriptName + QStringLiteral(".sh");
    const FileItem script = pResources.Child(QStringLiteral("scripts")).Child(fileName);
    // A folder under the script's name counts as missing, and the 127 is raised before any process
    // is started.
    if (!script.Exists() || script.IsFolder()) {
        throw RuntimeException(
            127, kMessageAndPlace.arg(QStringLiteral("The helper script could not be "
                                                     "found in the Resources folder."),
                                      fileName));
    }

    // The child gets the whole system environment plus these two variables, which replace any that
    // are already set under the same names.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PURGEWELL_HOME"), pHome.NativePath());
    environment.insert(QStringLiteral("PURGEWELL_SUPPORT_EMAIL"), AppConfig::SupportEmail());

    ChildProcess::Options options;
    options.environment = environment;
    // The script file is the first argument of /bin/sh, so the caller's texts stay arguments: none
    // of them is ever read as shell code or as an option of the shell.
    options.arguments = QStringList{script.NativePath()} + arguments;
    // This value is reused in the time-out message, so that message always names the limit that
    // actually applied.
    const int timeoutSeconds = mayWaitForUser ? ChildProcess::PromptTimeoutSeconds()
                                              : ChildProcess::CommandTimeoutSeconds();
    options.timeoutSeconds = timeoutSeconds;
    const ChildProcess::Result process =
        ChildProcess::Run(QStringLiteral("/bin/sh"), options, fileName);
    // The checks run in a fixed order: not started gives 126, time-out gives -1, a negative exit
    // code gives -1, any other non-zero code gives that code. Because the time-out is checked
    // before the exit code, a run ended by the time-out is always reported as a time-out.
    if (!process.started) {
        throw RuntimeException(
            126, kMessageAndPlace.arg(QStringLiteral("The helper script could not be started: ") +
                                          process.errorText,
                                      fileName));
    }
    if (process.timedOut) {
        throw RuntimeException(
            -1, kMessageAndPlace.arg(QStringLiteral("The helper script did not finish within "
                                                    "%1 seconds.")
                                         .arg(timeoutSeconds),
                                     fileName));
    }

    QString output = QString::fromUtf8(process.standardOutput);
    // Only the error output is trimmed, and it is read only on a non-zero exit; the standard
    // output keeps its spacing.
    const QString errors = QString::fromUtf8(process.standardError).trimmed();
    if (process.exitCode < 0) {
        throw RuntimeException(
            -1, kMessageAndPlace.arg(
                    QStringLiteral("The helper script was stopped before it finished."), fileName));
    }
    // For example, exit code 1 with empty error output raises number 1 with the text "The helper
    // script ended with exit code 1." followed by a blank line and "RemoveFiles.sh".
    if (process.exitCode != 0) {
        const QString message =
            errors.isEmpty()
                ? QStringLiteral("The helper script ended with exit code %1.").arg(process.exitCode)
                : errors;
        throw RuntimeException(process.exitCode, kMessageAndPlace.arg(message, fileName));
    }
    // Only one final "\n" is removed: "a\n\n" comes back as "a\n", and a final "\r\n" keeps its
    // "\r".
    if (output.endsWith(u'\n')) {
        output.chop(1);
    }
    return output;
}
