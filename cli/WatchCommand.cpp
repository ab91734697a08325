// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli watch: the home watched until the command is stopped, each finding told when it
// appears and when it goes away. It reports only; removal stays the user's decision.
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/Descriptor.h"
#include "platform/Text.h"
#include "watch/DesktopNotifier.h"
#include "watch/HomeWatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The write end of the pipe that turns SIGINT and SIGTERM into an event of the loop: a signal
// handler may only write a byte, never call Qt.
volatile sig_atomic_t gStopPipe = -1;

extern "C" void StopOnSignal(int /*signal*/) {
    const int saved = errno;
    if (gStopPipe >= 0) {
        const char byte = 's';
        [[maybe_unused]] const ssize_t written = ::write(gStopPipe, &byte, 1);
    }
    errno = saved;
}

// SIGINT and SIGTERM end the loop while the object lives; the old handlers come back after.
class StopSignals {
public:
    explicit StopSignals(QEventLoop& loop) {
        if (::pipe2(pFds, O_CLOEXEC | O_NONBLOCK) != 0) {
            pFds[0] = pFds[1] = -1;
            return;
        }
        gStopPipe = pFds[1];
        pNotifier = std::make_unique<QSocketNotifier>(pFds[0], QSocketNotifier::Read);
        QObject::connect(pNotifier.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        struct sigaction action {};
        action.sa_handler = StopOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &pOldInt);
        sigaction(SIGTERM, &action, &pOldTerm);
    }
    ~StopSignals() {
        if (pFds[0] < 0) {
            return;
        }
        sigaction(SIGINT, &pOldInt, nullptr);
        sigaction(SIGTERM, &pOldTerm, nullptr);
        gStopPipe = -1;
        pNotifier.reset();
        ::close(pFds[0]);
        ::close(pFds[1]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool Ready() const { return pFds[0] >= 0; }

private:
    int pFds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> pNotifier;
    struct sigaction pOldInt {};
    struct sigaction pOldTerm {};
};

QString Clock(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

// "Found FAMILY: DESCRIPTION" or "Gone FAMILY: DESCRIPTION", each on one line.
QString AsText(const WatchEvent& event) {
    const QString family = event.family.isEmpty() ? QStringLiteral("(unnamed family)")
                                                  : Text::EscapeControls(event.family);
    return QStringLiteral("%1 %2 %3: %4\n")
        .arg(Clock(event.time),
             event.change == WatchEvent::Change::Found ? QStringLiteral("Found")
                                                       : QStringLiteral("Gone"),
             family, Text::EscapeControls(event.description));
}

QString AsJson(const WatchEvent& event) {
    const Json object = {{"time", JsonValue(Clock(event.time))},
                         {"change", event.change == WatchEvent::Change::Found ? "found" : "gone"},
                         {"family", JsonValue(event.family)},
                         {"kind", JsonValue(event.kind)},
                         {"place", JsonValue(event.place)},
                         {"description", JsonValue(event.description)}};
    return JsonLine(object);
}
} // namespace

QString WatchCommand::Summary() const {
    return QStringLiteral("Watches a home folder and tells each adware finding as it appears; "
                          "runs until stopped and removes nothing.");
}

QStringList WatchCommand::Options() const {
    return {QStringLiteral("--home"), QStringLiteral("--system-root"),
            QStringLiteral("--public-key"), QStringLiteral("--offline"), QStringLiteral("--json")};
}

int WatchCommand::Execute(CliOptions options) {
    if (!options.positional.isEmpty()) {
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    }
    if (!options.publicKey.isEmpty() && !QFileInfo(options.publicKey).isFile()) {
        return Fail(QStringLiteral("the public key \"%1\" does not exist").arg(options.publicKey));
    }
    Console::SetEchoToStandardError(false);
    CliSession session(options);
    Session& core = session.Core();
    if (session.UI().ScanningDisabled()) {
        return 2;
    }
    const QString home = session.Folders().home.NativePath();
    const bool json = options.json;
    DesktopNotifier notifier([home] {
        StartDesktopScan(QCoreApplication::applicationDirPath() + QStringLiteral("/Purgewell"),
                         home);
    });
    HomeWatch::Hooks hooks;
    hooks.event = [json, &notifier](const WatchEvent& event) {
        Print(stdout, json ? AsJson(event) : AsText(event));
        if (event.change == WatchEvent::Change::Found && notifier.Available()) {
            notifier.Notify(event.family, event.description);
        }
    };
    // In JSON the output stays one object a line; what is no finding goes to standard error.
    hooks.note = [json](const QString& line) {
        Print(json ? stderr : stdout, Text::EscapeControls(line) + u'\n');
    };
    QEventLoop loop;
    const StopSignals stop(loop);
    if (!stop.Ready()) {
        return Fail(QStringLiteral("cannot listen for the stop signals"));
    }
    HomeWatch watch(core, !options.offline, hooks);
    try {
        watch.Start();
    } catch (const std::exception& error) {
        return Fail(RuntimeExceptionExtensions::Message(error));
    }
    // Told once the watches are set and what was there is told: from here on a change is heard.
    hooks.note(QStringLiteral("Watching %1 with adware signatures version %2 (%3 watches).")
                   .arg(home, QString::number(core.Signatures().GetLoadedSigsVersion()),
                        QString::number(watch.WatchCount())));
    loop.exec();
    hooks.note(QStringLiteral("Stopped watching %1.").arg(home));
    return 0;
}
