#include "cli/RemoveFindings.h"

#include "cli/CliSession.h"
#include "logging/CLogger.h"
#include "logging/RuntimeException.h"
#include "platform/FileIdentity.h"
#include "platform/HomeLock.h"
#include "platform/Text.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "scanner/CAdwareScanner.h"

#include <QFile>
#include <QJsonArray>
#include <QTextStream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A fresh item each time: a folder's listing is kept by the item that first read it.
QStringList NamesIn(const QString& folderPath) {
    const FileItem folder(folderPath);
    QStringList names;
    const int count = folder.Count();
    for (int index = 1; index <= count; ++index) {
        names << folder.Item(index).Name();
    }
    return names;
}

// The browser question on the terminal: Yes only for an answer that starts with "y".
bool AskOnTerminal(const QString&) {
    std::fprintf(stderr, "[y/N] ");
    std::fflush(stderr);
    QTextStream input(stdin);
    const QString answer = input.readLine().trimmed();
    return answer.startsWith(u'y', Qt::CaseInsensitive);
}
} // namespace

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
    } else if (error.isEmpty() && !cancelled) {
        text += QStringLiteral("Nothing was moved.\n");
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

QJsonObject CliRemovalResult::ToJson() const {
    QJsonArray movedItems;
    for (const Moved& item : moved) {
        movedItems.append(
            QJsonObject{{QStringLiteral("from"), item.from}, {QStringLiteral("to"), item.to}});
    }
    return QJsonObject{
        {QStringLiteral("findings"), findings},
        {QStringLiteral("destination"), destination},
        {QStringLiteral("moved"), movedItems},
        {QStringLiteral("notMoved"), QJsonArray::fromStringList(notMoved)},
        {QStringLiteral("cancelled"), cancelled},
        {QStringLiteral("findingsFailed"), findingsFailed},
        {QStringLiteral("restartNeeded"), restartNeeded},
        {QStringLiteral("error"), error},
    };
}

CliRemovalResult RemoveFindings(CliSession& session,
                                const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups,
                                bool yes) {
    CliRemovalResult result;
    CAdwareScanner& scanner = session.Scanner();
    TerminalUserInterface& ui = session.UI();
    if (yes) {
        ui.SetAnswerer([](const QString&) { return true; });
    } else if (::isatty(STDIN_FILENO)) {
        ui.SetAnswerer(AskOnTerminal);
    } else {
        ui.SetAnswerer([](const QString&) { return false; });
    }
    ui.SetNeedToRestart(false);

    // One removal at a time in a home: a second one waits, then gives up with a clear word.
    HomeLock lock(session.Folders().ApplicationFolder());
    if (lock.Acquire() == HomeLock::Outcome::Busy) {
        result.error = HomeLock::BusyMessage();
        return result;
    }

    const FileItem removalFolder =
        session.Folders().trash.Child(QStringLiteral("Purgewell Removals"));
    result.destination = removalFolder.NativePath() + u'/';

    // The detection window's choice: everything ticked that is not optional, in list order.
    scanner.RefreshFileRemovalList();
    const int messagesBefore = ui.MessageCount();
    for (const auto& group : groups) {
        for (int index = 0; group && index < group->AdwareCount(); ++index) {
            const auto finding = group->Adware(index);
            if (finding && !finding->IsOptional()) {
                ++result.findings;
                finding->Remove();
            }
        }
    }
    result.findingsFailed = ui.MessageCount() != messagesBefore;

    // Note what is about to move, to tell afterwards where each item went.
    struct Pending {
        QString path;
        FileIdentity identity;
    };
    std::vector<Pending> pending;
    for (const FileItem& file : scanner.FilesToRemove()) {
        if (file.Exists()) {
            pending.push_back({file.NativePath(), FileIdentity::Of(file.NativePath())});
        }
    }
    const QStringList namesBefore = NamesIn(removalFolder.NativePath());

    const qsizetype messagesBeforeRun = ui.Messages().size();
    try {
        scanner.RemoveFiles();
    } catch (const std::exception& error) {
        result.error = RuntimeExceptionExtensions::Message(error);
    }
    scanner.RefreshFileRemovalList();
    // Declined at the browser question or at the administrator prompt; an item that merely
    // stayed is told apart below, as still in place.
    for (const QString& shown : ui.Messages().mid(messagesBeforeRun)) {
        if (shown.startsWith(QStringLiteral("File removal cancelled.")) ||
            shown.startsWith(QStringLiteral("Cancelled authentication request."))) {
            result.cancelled = true;
        }
    }

    // New entries of the removal folder, matched to the items first by identity (a move on one
    // disk keeps it), then by name.
    QStringList arrived;
    for (const QString& name : NamesIn(removalFolder.NativePath())) {
        if (!namesBefore.contains(name)) {
            arrived << removalFolder.Child(name).NativePath();
        }
    }
    for (const Pending& item : pending) {
        if (FileItem(item.path).Exists()) {
            result.notMoved << item.path;
            continue;
        }
        QString to;
        for (const QString& candidate : arrived) {
            if (FileIdentity::Of(candidate) == item.identity) {
                to = candidate;
                break;
            }
        }
        const QString sameName = removalFolder.Child(FileItem(item.path).Name()).NativePath();
        if (to.isEmpty() && arrived.contains(sameName)) {
            to = sameName;
        }
        // An item inside a folder that moved before it went along with that folder.
        for (const auto& earlier : result.moved) {
            if (to.isEmpty() && !earlier.to.isEmpty() &&
                item.path.startsWith(earlier.from + u'/')) {
                to = earlier.to + item.path.mid(earlier.from.size());
            }
        }
        arrived.removeAll(to);
        result.moved.push_back({item.path, to});
    }

    result.restartNeeded = ui.NeedToRestart();
    if (CLogger* logger = scanner.Logger()) {
        logger->StopLogging();
    }
    return result;
}
