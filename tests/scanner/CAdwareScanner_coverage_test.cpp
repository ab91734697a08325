// SPDX-License-Identifier: GPL-3.0-or-later
// What a scan could not look at: a folder made unreadable, a name that is not valid UTF-8,
// contents past a cap or past the scan's byte budget. None of them may read as clean.
#include "platform/Console.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "support/ArchiveFixtures.h"
#include "support/ScannerHarness.h"
#include "support/WithoutReadingEverything.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kChrome = QStringLiteral("Library/Application Support/Google/Chrome/");
const QString kProfiles = QStringLiteral("Library/Application Support/Firefox/Profiles/");
const QString kSafari = QStringLiteral("Library/Safari/");
const QByteArray kInstallRdf = "<RDF xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\">"
                               "<Description><em:name>Evil Helper</em:name></Description></RDF>";

const QByteArray kSignatures = R"(<signatures version="7">
  <adware name="Agent"><item type="path" relativeTo="home">Library/LaunchAgents/com.evil.agent.plist</item></adware>
  <adware name="Helper"><item type="extName">^Evil Helper$</item></adware>
  <adware name="Bar"><item type="extName">^Evil Bar$</item></adware>
  <adware name="Engine"><item type="extContent">adsproxyengine</item></adware>
</signatures>)";

QStringList GapLines(const ScanResult& result) {
    QStringList lines;
    for (const ScanCoverage::Gap& gap : result.gaps) {
        lines << gap.Line();
    }
    return lines;
}

QStringList LogText(const QString& appFolder) {
    QFile file(appFolder + QStringLiteral("/Purgewell_log.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n')
                                          : QStringList();
}

bool LogHas(const QStringList& log, const QString& line) {
    return std::any_of(log.begin(), log.end(),
                       [&](const QString& logged) { return logged.endsWith(QStringLiteral(": ") + line); });
}

class Coverage : public ::testing::Test {
protected:
    Coverage() { harness.WriteSignatures(kSignatures); }

    // Each place adware uses, with what it leaves there: the folder that is made unreadable.
    struct Place {
        const char* name;
        QString folder; // relative to the home
        std::function<void(TestHome&)> plant;
    };
    static std::vector<Place> Places() {
        return {
            {"LaunchAgents", QStringLiteral("Library/LaunchAgents"),
             [](TestHome& home) {
                 home.WriteFile(QStringLiteral("Library/LaunchAgents/com.evil.agent.plist"), "x");
             }},
            {"Chrome", kChrome.chopped(1),
             [](TestHome& home) {
                 home.WriteFile(kChrome + QStringLiteral("Default/Extensions/aaaa/1.0/manifest.json"),
                                R"({"name": "Evil Helper"})");
             }},
            {"Firefox profiles", kProfiles.chopped(1),
             [](TestHome& home) {
                 home.WriteFile(kProfiles +
                                    QStringLiteral("x1.default/extensions/evil@example/install.rdf"),
                                kInstallRdf);
             }},
            {"Safari", kSafari.chopped(1),
             [](TestHome& home) {
                 home.MakeFolder(kSafari + QStringLiteral("Extensions"));
                 ArchiveFixtures::MakeRawXar(
                     home.PathOf(kSafari + QStringLiteral("Extensions/bar.safariextz")),
                     {{"b.safariextension/", ""},
                      {"b.safariextension/Info.plist", ArchiveFixtures::InfoPlistXml("Evil Bar")}});
             }},
        };
    }

    ScannerHarness harness;
};

// Found while the folder can be read; once it cannot, the scan says which folder, in the result,
// on the console and in the scan log, and the result is partial instead of clean.
TEST_F(Coverage, AnUnreadableFolderMakesTheScanPartialNeverClean) {
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.name);
        ScannerHarness local;
        local.WriteSignatures(kSignatures);
        place.plant(local.home);
        const QString folder = local.home.PathOf(place.folder);
        {
            const ScanResult readable = local.Make().Scan();
            EXPECT_EQ(readable.groups.size(), 1U) << "the planted item is found while readable";
            EXPECT_FALSE(readable.partial);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0), 0);
        const WithoutReadingEverything asAnOwner;
        if (::geteuid() == 0 && !asAnOwner.Lowered()) {
            ::chmod(QFile::encodeName(folder).constData(), 0700);
            GTEST_SKIP() << "root reads every folder and could not give that up";
        }
        ConsoleCapture console;
        const ScanResult result = local.Make().Scan();
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        const QString line = QStringLiteral("Could not read %1: Permission denied").arg(folder);
        EXPECT_TRUE(result.completed);
        EXPECT_TRUE(result.groups.empty());
        EXPECT_TRUE(result.partial);
        EXPECT_TRUE(GapLines(result).contains(line)) << GapLines(result).join(u'\n').toStdString();
        EXPECT_TRUE(console.Contains(line)) << console.Lines().join(u'\n').toStdString();
        EXPECT_TRUE(LogHas(LogText(local.AppFolder()), line));
    }
}

// Linux lets a name hold any bytes; one that is not valid UTF-8 cannot be named by the
// program's paths, so it is told as a name that could not be read, never dropped in silence.
TEST_F(Coverage, ANameThatIsNotUtf8IsToldAsUnreadable) {
    const struct {
        const char* name;
        QString folder; // relative to the home, where the odd name is made
        QByteArray oddName;
        QString shown; // how the lines write it
        bool isFolder;
    } cases[] = {
        {"Chrome extension folder", kChrome + QStringLiteral("Default/Extensions"),
         QByteArray("evil\xff\xfe"), QStringLiteral("evil\\xFF\\xFE"), true},
        {"Firefox packed extension", kProfiles + QStringLiteral("x1.default/extensions"),
         QByteArray("evil\xff@example.xpi"), QStringLiteral("evil\\xFF@example.xpi"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScannerHarness local;
        local.WriteSignatures(kSignatures);
        const QByteArray folder = QFile::encodeName(local.home.MakeFolder(c.folder));
        const QByteArray odd = folder + '/' + c.oddName;
        if (c.isFolder) {
            ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
        } else {
            const int descriptor = ::open(odd.constData(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(descriptor, 0);
            ::close(descriptor);
        }
        ConsoleCapture console;
        const ScanResult result = local.Make().Scan();
        const QString line = QStringLiteral("Could not read %1/%2: the name is not valid UTF-8")
                                 .arg(QFile::decodeName(folder), c.shown);
        EXPECT_TRUE(result.partial);
        EXPECT_TRUE(GapLines(result).contains(line)) << GapLines(result).join(u'\n').toStdString();
        EXPECT_TRUE(console.Contains(line)) << console.Lines().join(u'\n').toStdString();
    }
}

// Past the scan's byte budget an extension's contents are not searched: an extContent item then
// shows it as a finding to review (never as clean), the scan says it was not fully searched, and
// the scan log marks the finding. Within the budget the same extension is an ordinary finding.
TEST_F(Coverage, ContentPastTheBudgetIsAFindingToReview) {
    const struct {
        const char* name;
        qint64 budget;
        bool review;
    } cases[] = {
        {"within the budget", ScanCoverage::kDefaultByteBudget, false},
        {"past the budget", 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScannerHarness local;
        local.WriteSignatures(kSignatures);
        local.home.WriteFile(kChrome + QStringLiteral("Default/Extensions/bbbb/1.0/manifest.json"),
                             R"({"name": "Tidy Tabs"})");
        local.home.WriteFile(kChrome + QStringLiteral("Default/Extensions/bbbb/1.0/bg.js"),
                             QByteArray(64 * 1024, ' ') + "\nvar e = new AdsProxyEngine();\n");
        local.contentByteBudget = c.budget;
        const ScanResult result = local.Make().Scan();
        ASSERT_EQ(result.groups.size(), 1U);
        EXPECT_EQ(result.groups[0]->AdwareName(), QStringLiteral("Engine"));
        ASSERT_EQ(result.groups[0]->AdwareCount(), 1);
        const auto finding = result.groups[0]->Adware(0);
        EXPECT_EQ(finding->NeedsReview(), c.review);
        EXPECT_EQ(result.partial, c.review);
        const QString folder = local.home.PathOf(kChrome + QStringLiteral("Default/Extensions/bbbb"));
        bool noted = false;
        for (const QString& gap : GapLines(result)) {
            noted = noted || (gap.endsWith(QStringLiteral(
                                  " was not fully searched: the scan's content budget is spent")) &&
                              gap.startsWith(folder));
        }
        EXPECT_EQ(noted, c.review) << GapLines(result).join(u'\n').toStdString();
        EXPECT_EQ(LogHas(LogText(local.AppFolder()),
                         QStringLiteral("Engine : ") + finding->Description() +
                             QStringLiteral(" (not fully searched: to review)")),
                  c.review);
    }
}

} // namespace
