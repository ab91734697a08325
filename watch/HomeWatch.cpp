// SPDX-License-Identifier: GPL-3.0-or-later
#include "watch/HomeWatch.h"

#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "removal/CAdwareRemovalAction.h"
#include "removal/RemovalPlan.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "scanner/CAdwareScanner.h"
#include "session/Session.h"

#include <QCryptographicHash>
#include <QFile>

namespace {
// Where a finding lives, from the steps that would remove it: the items it moves, the settings
// files it edits, else the login item's or unit's name.
QString PlaceOf(const CAdwareRemovalAction& action) {
    QStringList paths;
    QStringList names;
    for (const RemovalStep& step : action.Steps()) {
        const QString path = step.Resets() ? step.source.file : step.path;
        if (!path.isEmpty() && !paths.contains(path)) {
            paths << path;
        }
        if (!step.name.isEmpty() && !names.contains(step.name)) {
            names << step.name;
        }
    }
    return paths.isEmpty() ? names.join(QStringLiteral("; ")) : paths.join(QStringLiteral("; "));
}

// The installed pair's bytes stand for it: a rewrite with the same content is no change.
QByteArray Stamp(const QStringList& files) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            hash.addData(file.read(64LL * 1024 * 1024));
        }
        hash.addData(QByteArrayLiteral("\n--\n"));
    }
    return hash.result();
}
} // namespace

HomeWatch::HomeWatch(Session& session, bool updateDaily, Hooks hooks)
    : pSession(session), pHooks(std::move(hooks)) {
    if (updateDaily) {
        pDaily.setInterval(kUpdateEveryMs);
        connect(&pDaily, &QTimer::timeout, this, &HomeWatch::UpdateSignatures);
    }
}

HomeWatch::~HomeWatch() = default;

QSet<QString> HomeWatch::AllAreas() const {
    QSet<QString> areas;
    for (const WatchPlace& place : WatchPlaces::Of(pSession.Folders())) {
        areas.insert(place.area);
    }
    return areas;
}

QStringList PairFiles(Session& session) {
    return {session.Signatures().GetSignatureFile().NativePath(),
            session.Signatures().GetSignatureSHA1File().NativePath()};
}

void HomeWatch::Start() {
    const SpecialFolders folders = pSession.Folders();
    pPairStamp = Stamp(PairFiles(pSession));
    pWatcher = std::make_unique<FolderWatcher>(
        [folders] { return WatchPlaces::Of(folders); }, FolderWatcher::Budget(),
        [this](const QSet<QString>& areas) { Changed(areas); },
        [this](const QString& place, const QString& reason) {
            pHooks.note(QStringLiteral("Cannot watch %1 (%2); it is checked every 5 minutes.")
                            .arg(place, reason));
        });
    // The watches before the first check: a change during the check is heard.
    pWatcher->WatchFiles(PairFiles(pSession), kSignatures);
    Check(AllAreas());
    if (pDaily.interval() > 0) {
        pDaily.start();
    }
}

void HomeWatch::Changed(const QSet<QString>& areas) {
    if (areas.contains(kSignatures)) {
        const QByteArray stamp = Stamp(PairFiles(pSession));
        if (stamp != pPairStamp && ReloadSignatures()) {
            pPairStamp = stamp;
            Check(AllAreas());
            return;
        }
    }
    Check(areas);
}

bool HomeWatch::ReloadSignatures() {
    SignatureStore& store = pSession.Signatures();
    const qint32 before = store.GetLoadedSigsVersion();
    bool read = false;
    try {
        read = store.ReadSignaturesFromFile();
    } catch (const std::exception&) {
        // A pair caught halfway through its replacement, or one that does not verify: what was
        // read before stays in use.
        read = false;
    }
    if (!read) {
        // The pair in place does not verify: the watch goes on with what it has read.
        pHooks.note(QStringLiteral("The installed signatures changed but do not verify; the watch "
                                   "goes on with version %1.")
                        .arg(before));
        return false;
    }
    pHooks.note(QStringLiteral("Signatures version %1 loaded.").arg(store.GetLoadedSigsVersion()));
    return true;
}

void HomeWatch::UpdateSignatures() {
    // The ordinary update: it installs a newer pair, which the watch on the pair then reloads.
    pSession.Signatures().LoadSignatures();
    Changed({kSignatures});
}

void HomeWatch::Check(const QSet<QString>& areas) {
    const std::vector<WatchPlace> places = WatchPlaces::Of(pSession.Folders());
    for (const QString& area : areas) {
        if (area != kSignatures) {
            CheckArea(area, places);
        }
    }
}

void HomeWatch::CheckArea(const QString& area, const std::vector<WatchPlace>& places) {
    CAdwareScanner::Part part;
    const SpecialFolders& folders = pSession.Folders();
    part.wanted = [&](const pugi::xml_node& item) {
        return WatchPlaces::AreaOf(item, folders, places) == area;
    };
    part.freshInventory = area == WatchPlaces::kBrowsers;
    part.loginItems = area == WatchPlaces::kLoginItems;
    ScanResult result;
    try {
        result = pSession.Scanner().Scan(part);
    } catch (const std::exception& error) {
        pHooks.note(QStringLiteral("Could not check %1: %2")
                        .arg(area, RuntimeExceptionExtensions::Message(error)));
        return;
    }
    if (!result.completed) {
        // An area that could not be checked keeps what it held: nothing is told as gone.
        pHooks.note(QStringLiteral("Could not check %1: %2").arg(area, result.error));
        return;
    }
    // What the check could not look at is told once: a place adware made unreadable is no clean
    // one.
    for (const ScanCoverage::Gap& gap : result.gaps) {
        if (!pToldGaps.contains(gap.Line())) {
            pToldGaps.insert(gap.Line());
            pHooks.note(gap.Line());
        }
    }
    QHash<QString, WatchEvent> now;
    const QDateTime time = QDateTime::currentDateTimeUtc();
    for (const auto& group : result.groups) {
        for (int i = 0; i < group->AdwareCount(); ++i) {
            const auto action = group->Adware(i);
            // An optional finding is a legitimate item only worth a look beside real adware.
            if (!action || action->IsOptional()) {
                continue;
            }
            WatchEvent event{WatchEvent::Change::Found, time,
                             group->AdwareName(),       CAdwareRemovalAction::KindName(action->kind()),
                             PlaceOf(*action),          action->Description()};
            now.insert(event.family + u'\n' + event.kind + u'\n' + event.description, event);
        }
    }
    Update(area, std::move(now));
}

void HomeWatch::Update(const QString& area, QHash<QString, WatchEvent> now) {
    QHash<QString, WatchEvent>& before = pFound[area];
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!now.contains(it.key())) {
            WatchEvent gone = it.value();
            gone.change = WatchEvent::Change::Gone;
            gone.time = QDateTime::currentDateTimeUtc();
            pHooks.event(gone);
        }
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!before.contains(it.key())) {
            pHooks.event(it.value());
        }
    }
    before = std::move(now);
}
