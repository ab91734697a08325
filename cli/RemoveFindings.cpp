#include "cli/RemoveFindings.h"

#include "cli/CliSession.h"
#include "logging/CLogger.h"
#include "logging/RuntimeException.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "scanner/CAdwareScanner.h"

#include <QFile>
#include <QJsonArray>
#include <QTextStream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    bool operator==(const Identity& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

Identity IdentityOf(const QString& path) {
    struct stat info {};
    Identity identity;
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        identity = {info.st_dev, info.st_ino, true};
    }
    return identity;
}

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
        text += QStringLiteral("Moved into %1:\n").arg(destination);
        for (const Moved& item : moved) {
            text += QStringLiteral("  ") + item.from;
            if (item.to.isEmpty()) {
                text += QStringLiteral("  (its new name is not known)");
            } else if (item.to != destination + FileItem(item.from).Name()) {
                text += QStringLiteral("  ->  ") + item.to;
            }
            text += u'\n';
        }
    } else if (error.isEmpty() && !cancelled) {
        text += QStringLiteral("Nothing was moved.\n");
    }
    if (!notMoved.isEmpty()) {
        text += QStringLiteral("Still in place:\n");
        for (const QString& path : notMoved) {
            text += QStringLiteral("  ") + path + u'\n';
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
        Identity identity;
    };
    std::vector<Pending> pending;
    for (const FileItem& file : scanner.FilesToRemove()) {
        if (file.Exists()) {
            pending.push_back({file.NativePath(), IdentityOf(file.NativePath())});
        }
    }
    const QStringList namesBefore = NamesIn(removalFolder.NativePath());

    try {
        scanner.RemoveFiles();
    } catch (const std::exception& error) {
        result.error = RuntimeExceptionExtensions::Message(error);
    }
    scanner.RefreshFileRemovalList();
    result.cancelled = result.error.isEmpty() && !ui.RemovalSucceeded();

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
            if (IdentityOf(candidate) == item.identity) {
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
