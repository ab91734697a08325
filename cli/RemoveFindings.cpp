// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RemoveFindings.h"

#include "cli/CliSession.h"
#include "logging/CLogger.h"
#include "platform/HomeLock.h"
#include "platform/Text.h"
#include "removal/CAdwareRemovalAction.h"
#include "removal/RemovalResult.h"
#include "removal/RemovalRun.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "removal/RemovalRun.h"

#include <QTextStream>
#include <unistd.h>

namespace {
// The browser question on the terminal: Yes only for an answer that starts with "y".
bool AskOnTerminal(const QString&) {
    // The prompt goes to standard error, so standard output holds only the result, JSON included.
    std::fprintf(stderr, "[y/N] ");
    std::fflush(stderr);
    QTextStream input(stdin);
    // Example: "Yes" or "yep" answers Yes; an empty line, end of input or "no" answers No.
    const QString answer = input.readLine().trimmed();
    return answer.startsWith(u'y', Qt::CaseInsensitive);
}
} // namespace

// An error outranks everything: a run that was also cancelled still gives 2; cancelled alone, a
// refused finding or any item left in place gives 1.
int CliRemovalResult::ExitStatus() const {
    if (!error.isEmpty()) {
        return 2;
    }
    return (cancelled || findingsFailed || !notMoved.isEmpty()) ? 1 : 0;
}

void CliRemovalResult::Print(std::FILE* out) const {
    QString text;
    if (!moved.empty()) {
        text += QStringLiteral("Moved into %1:\n").arg(Text::EscapeControls(destination));
        for (const Moved& item : moved) {
            text += QStringLiteral("  ") + Text::EscapeControls(item.from);
            if (item.to.isEmpty()) {
                text += QStringLiteral("  (its new name is not known)");
            } else if (item.to != destination + FileItem(item.from).Name()) {
                text += QStringLiteral("  ->  ") + Text::EscapeControls(item.to);
            }
            text += u'\n';
        }
    } else if (error.isEmpty() && !cancelled && reset.empty()) {
        text += QStringLiteral("Nothing was moved.\n");
    }
    if (!reset.empty()) {
        text += QStringLiteral("Reset (each file as it was is kept in %1):\n")
                    .arg(Text::EscapeControls(destination));
        for (const Reset& item : reset) {
            text += QStringLiteral("  ") + Text::EscapeControls(item.setting) + u'\n';
        }
    }
    if (!notMoved.isEmpty()) {
        text += QStringLiteral("Still in place:\n");
        for (const QString& path : notMoved) {
            text += QStringLiteral("  ") + Text::EscapeControls(path) + u'\n';
        }
    }
    if (cancelled) {
        text += QStringLiteral("Removal cancelled: run the scan again to remove what is left.\n");
    }
    if (findingsFailed) {
        text += QStringLiteral("Some findings could not be removed; see the messages above.\n");
    }
    if (!error.isEmpty()) {
        text += QStringLiteral("Removal failed: ") + error + u'\n';
    }
    if (restartNeeded) {
        text += QStringLiteral("Some items that were removed require a restart. Restart the "
                               "computer, then scan again.\n");
    }
    std::fputs(text.toUtf8().constData(), out);
    std::fflush(out);
}

// Every key is always present, with empty arrays and strings when there is nothing to report, so
// scripts can read the same shape each time.
Json CliRemovalResult::ToJson() const {
    Json movedItems = Json::array();
    for (const Moved& item : moved) {
        movedItems.push_back({{"from", JsonValue(item.from)}, {"to", JsonValue(item.to)}});
    }
    Json resetItems = Json::array();
    for (const Reset& item : reset) {
        resetItems.push_back({{"setting", JsonValue(item.setting)}, {"backup", JsonValue(item.backup)}});
    }
    return {{"findings", findings},
            {"destination", JsonValue(destination)},
            {"moved", movedItems},
            {"reset", resetItems},
            {"notMoved", JsonList(notMoved)},
            {"cancelled", cancelled},
            {"findingsFailed", findingsFailed},
            {"restartNeeded", restartNeeded},
            {"error", JsonValue(error)}};
}

CliRemovalResult RemoveFindings(CliSession& session,
                                const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups,
                                bool yes) {
    CliRemovalResult result;
    Session& core = session.Core();
    TerminalUserInterface& ui = session.UI();
    // The answerer is set before the removal runs, because the removal may ask its questions at
    // any point during the run.
    if (yes) {
        ui.SetAnswerer([](const QString&) { return true; });
    } else if (::isatty(STDIN_FILENO)) {
        ui.SetAnswerer(AskOnTerminal);
    } else {
        ui.SetAnswerer([](const QString&) { return false; });
    }

    // One removal at a time in a home: a second one waits, then gives up with a clear word.
    HomeLock lock(session.Folders().ApplicationFolder());
    // A busy home returns at once with only the error set: nothing is chosen or removed, and
    // ExitStatus gives 2.
    if (lock.Acquire() == HomeLock::Outcome::Busy) {
        result.error = lock.BusyText();
        return result;
    }

    // The detection window's choice: everything ticked that is neither optional nor to review, in
    // list order.
    std::vector<std::shared_ptr<CAdwareRemovalAction>> chosen;
    // Null groups and null findings are skipped; the order kept is group order, then each group's
    // own order.
    for (const auto& group : groups) {
        for (int index = 0; group && index < group->AdwareCount(); ++index) {
            const auto finding = group->Adware(index);
            if (finding && !finding->IsOptional() && !finding->NeedsReview()) {
                chosen.push_back(finding);
            }
        }
    }
    // The run is started even when nothing was chosen; its result then fills the counts and lists
    // with nothing.
    const RemovalResult run = core.Removal().Run(chosen);
    result.findings = run.findings;
    result.destination = run.destination;
    for (const RemovalResult::Moved& item : run.moved) {
        result.moved.push_back({item.from, item.to});
    }
    for (const RemovalResult::Reset& item : run.reset) {
        result.reset.push_back({item.setting, item.backup});
    }
    for (const RemovalResult::Stayed& item : run.stayed) {
        result.notMoved << item.path;
    }
    result.cancelled = run.cancelled;
    // Only whether any finding was refused is kept; the refusals' own messages are the ones
    // already printed during the run.
    result.findingsFailed = !run.refused.empty();
    result.restartNeeded = run.restartNeeded;
    result.error = run.error;
    // The core may have no logger; when it has one, logging stops once the run is over.
    if (CLogger* logger = core.Logger()) {
        logger->StopLogging();
    }
    return result;
}
