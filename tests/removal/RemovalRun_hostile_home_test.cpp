// SPDX-License-Identifier: GPL-3.0-or-later
// A home laid out by adware against its remover: links and ".." that lead out of the home, files
// swapped between the scan and the removal, a Trash that is a link, names that hold line breaks.
// Nothing outside the home may move, and whatever stays is named.
#include "support/ArchiveFixtures.h"
#include "support/RemovalFixture.h"

#include "extensions/CChromeExtension.h"
#include "logging/CLogger.h"
#include "platform/Console.h"
#include "removal/CAdwareExtensionRemovalAction.h"
#include "removal/CAdwareFileRemovalAction.h"
#include "removal/RemovalJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cstdio>
#include <functional>

namespace {
// What arrived in the removal folder besides the run's own journal.
QStringList WithoutJournals(QStringList names) {
    names.removeIf([](const QString& name) { return RemovalJournal::IsJournalName(name); });
    return names;
}
const QString kExternal =
    QStringLiteral("Library/Application Support/Google/Chrome/External Extensions/");
const QString kAbnormalTrash = QStringLiteral(
    "Your trash has abnormal permissions.\n\nPurgewell may not be able to move adware files to "
    "the trash. See the FAQ in the Purgewell documentation for information on solving this "
    "problem.");

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool Link(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).absolutePath());
    return QFile::link(target, link);
}

QString StillInPlace(const QStringList& paths) {
    return QStringLiteral(
               "Some adware could not be removed.\n\nThese items are still in place:\n") +
           paths.join(u'\n');
}
} // namespace

// The real helper scripts move what the run hands them.
class HostileHomeTest : public RemovalFixture {
protected:
    HelperScripts* UsedScripts() override { return &realScripts; }

    // A place beside the home, where nothing may ever be moved from.
    QString Outside(const QString& relative) const {
        return QDir::cleanPath(home.PathOf(QStringLiteral("../outside/") + relative));
    }
    QString WriteOutside(const QString& relative, const QByteArray& content) {
        return QDir::cleanPath(home.WriteFile(QStringLiteral("../outside/") + relative, content));
    }
    QStringList LogLines() {
        QStringList lines;
        for (const QString& line :
             ReadText(Scanner().GetLogFile().NativePath()).split(u'\n', Qt::SkipEmptyParts)) {
            lines << line.mid(line.indexOf(QStringLiteral(": ")) + 2);
        }
        return lines;
    }
    QString Removed(const QString& name) const { return RemovalFolder() + u'/' + name; }

    HelperScripts realScripts{home.folders.resources, home.folders.home};
};

TEST_F(HostileHomeTest, APathItemFindsOnlyWhatReallyLiesInsideItsBaseAndNeverAWholeHome) {
    Scanner();
    const QString outsideFile = WriteOutside(QStringLiteral("x"), "keep");
    WriteOutside(QStringLiteral("agents/evil.plist"), "keep");
    WriteOutside(QStringLiteral("profile/prefs.js"), "keep");
    ASSERT_TRUE(Link(Outside(QStringLiteral("agents")),
                     home.PathOf(QStringLiteral("Library/LaunchAgents"))));
    const QString inner = home.WriteFile(QStringLiteral("Other/evil.plist"), "ad");
    ASSERT_TRUE(
        Link(home.PathOf(QStringLiteral("Other")), home.PathOf(QStringLiteral("Library/Inner"))));
    const QString lastLink = home.PathOf(QStringLiteral("Library/Links/link.plist"));
    ASSERT_TRUE(Link(outsideFile, lastLink));
    ASSERT_TRUE(Link(
        Outside(QStringLiteral("profile")),
        home.PathOf(QStringLiteral("Library/Application Support/Firefox/Profiles/abc.default"))));
    const QString homePath = home.folders.home.NativePath();
    // A folder beside the home whose name begins with the home's own name.
    home.WriteFile(QStringLiteral("../home2/evil.plist"), "keep");
    ASSERT_TRUE(Link(QDir::cleanPath(home.PathOf(QStringLiteral("../home2"))),
                     home.PathOf(QStringLiteral("Library/Beside"))));

    struct Case {
        QString path;
        QString relativeTo;
        QString found; // the finding's description; empty: no finding
    };
    const Case cases[] = {
        {QStringLiteral("Library/../../outside/x"), QStringLiteral("home"), QString()},
        {QStringLiteral("Library/Beside/evil.plist"), QStringLiteral("home"), QString()},
        {QStringLiteral("Library/LaunchAgents/evil.plist"), QStringLiteral("home"), QString()},
        {QStringLiteral("Library/LaunchAgents/.."), QStringLiteral("home"), QString()},
        {QStringLiteral("prefs.js"), QStringLiteral("ffprofile"), QString()},
        // The home itself, its Library, its Trash, and what lies above it.
        {QStringLiteral("/"), QStringLiteral("home"), QString()},
        {QStringLiteral("."), QStringLiteral("home"), QString()},
        {QStringLiteral("Library"), QStringLiteral("home"), QString()},
        {QStringLiteral("Library/"), QStringLiteral("home"), QString()},
        {QStringLiteral("Library/.."), QStringLiteral("home"), QString()},
        {QStringLiteral(".Trash"), QStringLiteral("home"), QString()},
        {QStringLiteral("Library/Inner/.."), QStringLiteral("home"), QString()},
        {QStringLiteral("/"), QString(), QString()},
        {homePath, QString(), QString()},
        {homePath + QStringLiteral("/"), QString(), QString()},
        {QFileInfo(homePath).absolutePath(), QString(), QString()},
        {homePath + QStringLiteral("/Library"), QString(), QString()},
        {homePath + QStringLiteral("/.Trash"), QString(), QString()},
        // A link inside the home to a place inside the home: found where it really is.
        {QStringLiteral("Library/Inner/evil.plist"), QStringLiteral("home"), inner},
        // A link as the last component is the item itself, wherever it points.
        {QStringLiteral("Library/Links/link.plist"), QStringLiteral("home"), lastLink},
        {lastLink, QString(), lastLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + QStringLiteral(" relative to ") + c.relativeTo).toStdString());
        const CAdwareFileRemovalAction finding(Context(), QStringLiteral("AdCo"), c.path,
                                               c.relativeTo, QString());
        EXPECT_EQ(finding.Exists(), !c.found.isEmpty());
        if (!c.found.isEmpty()) {
            EXPECT_EQ(finding.Description(), c.found);
        }
    }
}

TEST_F(HostileHomeTest, WhatIsMovedIsExactlyWhatTheScanFound) {
    // Each row plants an item, finds it, changes the disk as adware would before the removal, and
    // says what must have moved into the removal folder and what must still be in place.
    struct Case {
        const char* label;
        std::function<QString()> plant; // answers the home-relative path of the finding
        std::function<void()> meddle;   // runs between the scan and the removal
        QStringList removed;            // names that must arrive in the removal folder
        QStringList kept;               // paths that must stay, with their contents
        QStringList stayed;             // paths the user is told are still in place
    };
    const QString victim = WriteOutside(QStringLiteral("victim/important.txt"), "mine");
    const Case cases[] = {
        {"a link as last component moves as the link",
         [&] {
             Link(victim, home.PathOf(QStringLiteral("Library/LaunchAgents/link.plist")));
             return QStringLiteral("Library/LaunchAgents/link.plist");
         },
         [] {},
         {QStringLiteral("link.plist")},
         {victim},
         {}},
        {"a name holding a line break moves whole",
         [&] {
             home.MakeFolder(QStringLiteral("Library/Ad\n") + Outside(QStringLiteral("victim")));
             return QStringLiteral("Library/Ad\n") + Outside(QStringLiteral("victim"));
         },
         [] {},
         {QStringLiteral("victim")},
         {victim},
         {}},
        {"a folder on the way swapped for a link to the outside",
         [&] {
             home.WriteFile(QStringLiteral("Library/LaunchAgents/evil.plist"), "ad");
             return QStringLiteral("Library/LaunchAgents/evil.plist");
         },
         [&] {
             // Made before the found file goes, so it cannot get the found file's inode.
             WriteOutside(QStringLiteral("agents/evil.plist"), "theirs");
             QDir(home.PathOf(QStringLiteral("Library/LaunchAgents"))).removeRecursively();
             Link(Outside(QStringLiteral("agents")),
                  home.PathOf(QStringLiteral("Library/LaunchAgents")));
         },
         {},
         {Outside(QStringLiteral("agents/evil.plist"))},
         {home.PathOf(QStringLiteral("Library/LaunchAgents/evil.plist"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(RemovalFolder()).removeRecursively();
        ui.events.clear();
        ui.messages.clear();
        Scanner();
        const QString path = c.plant();
        auto finding = std::make_shared<CAdwareFileRemovalAction>(
            Context(), QStringLiteral("AdCo"), path, QStringLiteral("home"), QString());
        ASSERT_TRUE(finding->Exists());
        c.meddle();
        QMap<QString, QString> contents;
        for (const QString& kept : c.kept) {
            contents[kept] = ReadText(kept);
        }

        Removal().Run({finding});

        const QStringList arrived = WithoutJournals(
            QDir(RemovalFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
        EXPECT_EQ(arrived, c.removed);
        for (const QString& kept : c.kept) {
            EXPECT_EQ(ReadText(kept), contents[kept]) << kept.toStdString();
        }
        if (c.removed == QStringList{QStringLiteral("link.plist")}) {
            EXPECT_TRUE(QFileInfo(Removed(QStringLiteral("link.plist"))).isSymLink());
        }
        EXPECT_EQ(ui.messages,
                  c.stayed.isEmpty() ? QStringList() : QStringList{StillInPlace(c.stayed)});
        EXPECT_EQ(ui.events.contains(QStringLiteral("followup")), c.stayed.isEmpty());
        for (const QString& stayed : c.stayed) {
            EXPECT_TRUE(LogLines().contains(QStringLiteral("Still in place: ") + stayed));
        }
    }
}

TEST_F(HostileHomeTest, AChromeExternalFileIsTheOneShownAtTheScanAndNeverAFolder) {
    Scanner();
    // A real packed extension that the JSON names at the scan.
    home.WriteFile(QStringLiteral("../src/ext/manifest.json"),
                   "{\"manifest_version\": 2, \"version\": \"1.0\", \"name\": \"Ad Search\"}");
    const QString zip = home.PathOf(QStringLiteral("../src/ext.zip"));
    ArchiveFixtures::MakeZip(home.PathOf(QStringLiteral("../src/ext")), zip);
    const QString crx = home.PathOf(QStringLiteral("Library/Ad Co/ad.crx"));
    QDir().mkpath(QFileInfo(crx).absolutePath());
    ArchiveFixtures::MakeCrx3(zip, crx, 16);
    const QString outsideCrx = WriteOutside(QStringLiteral("other.crx"), "not theirs");
    WriteOutside(QStringLiteral("folder/keep.txt"), "mine");
    const QString outsideFolder = Outside(QStringLiteral("folder"));

    const auto json = [&](const QString& name, const QString& target) {
        return home.WriteFile(kExternal + name,
                              QStringLiteral("{\"external_crx\": \"%1\"}").arg(target).toUtf8());
    };

    struct Case {
        const char* label;
        QString target;                             // what the JSON names at the scan
        std::function<void(const QString&)> meddle; // given the JSON's path
        QStringList description;                    // the finding's paths, in order
        QStringList removed;                        // names that arrive in the removal folder
        QStringList stayed;                         // named as still in place
    };
    const QString entry = home.PathOf(kExternal + QStringLiteral("entry.json"));
    const Case cases[] = {
        {"the JSON rewritten after the scan",
         crx,
         [&](const QString& path) { json(FileItem(path).Name(), outsideCrx); },
         {entry, crx},
         {QStringLiteral("ad.crx"), QStringLiteral("entry.json")},
         {}},
        {"the packed file replaced after the scan",
         crx,
         [&](const QString&) {
             // Made before the old one goes, so it cannot get the old one's inode.
             const QString fresh = home.WriteFile(QStringLiteral("Library/Ad Co/fresh"), "new");
             ASSERT_EQ(std::rename(QFile::encodeName(fresh), QFile::encodeName(crx)), 0);
         },
         {entry, crx},
         {QStringLiteral("entry.json")},
         {crx}},
        {"an absolute folder",
         outsideFolder,
         [](const QString&) {},
         {entry},
         {QStringLiteral("entry.json")},
         {}},
        {"a relative path climbing to a folder",
         QStringLiteral("../../../../../../outside/folder"),
         [](const QString&) {},
         {entry},
         {QStringLiteral("entry.json")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(RemovalFolder()).removeRecursively();
        ui.messages.clear();
        ui.events.clear();
        if (!QFileInfo::exists(crx)) {
            ArchiveFixtures::MakeCrx3(zip, crx, 16);
        }
        json(QStringLiteral("entry.json"), c.target);
        ConsoleCapture console;
        auto extension = std::make_shared<CChromeExtension>(FileItem(entry), home.folders);
        ASSERT_TRUE(extension->MatchesSignature(QStringLiteral("^Ad Search$"), QString()) ||
                    c.description.size() == 1);
        auto finding = std::make_shared<CAdwareExtensionRemovalAction>(
            QStringLiteral("AdCo"), std::vector<std::shared_ptr<CBrowserExtension>>{extension});
        EXPECT_EQ(finding->Description(), c.description.join(QStringLiteral(" , ")));
        if (c.description.size() == 1) {
            EXPECT_TRUE(console.Lines().value(0).startsWith(QStringLiteral(
                "Error (0) in CChromeExtension.GetExternalCRXFile : the member \"external_crx\" "
                "names a folder: ")))
                << console.Lines().join(u'\n').toStdString();
        }
        c.meddle(entry);

        Removal().Run({finding});

        QStringList arrived =
            WithoutJournals(QDir(RemovalFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
        EXPECT_EQ(arrived, c.removed);
        EXPECT_EQ(ReadText(outsideCrx), QStringLiteral("not theirs"));
        EXPECT_EQ(ReadText(Outside(QStringLiteral("folder/keep.txt"))), QStringLiteral("mine"));
        EXPECT_EQ(ui.messages,
                  c.stayed.isEmpty() ? QStringList() : QStringList{StillInPlace(c.stayed)});
        QFile::remove(entry);
    }
}

TEST_F(HostileHomeTest, ATrashThatIsALinkWarnsAndIsNeverFollowed) {
    Scanner();
    const QString elsewhere = Outside(QStringLiteral("trash"));
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
    ASSERT_TRUE(QDir(home.folders.trash.NativePath()).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, home.folders.trash.NativePath()));
    const QString item = home.WriteFile(QStringLiteral("ad.plist"));
    const QString raised = Removal().Execute(MovePlan({item})).error;

    EXPECT_EQ(ui.messages, QStringList{kAbnormalTrash});
    EXPECT_TRUE(raised.startsWith(
        QStringLiteral("Error creating Purgewell Removals folder in your trash.")));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(item));
    EXPECT_FALSE(ui.events.contains(QStringLiteral("followup")));
}
