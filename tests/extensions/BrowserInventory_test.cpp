// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/BrowserInventory.h"
#include "platform/Console.h"
#include "support/InventoryHome.h"
#include "support/QtPrinters.h"
#include "support/WithoutReadingEverything.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace InventoryHome;

// "browser | profile | id | place | how", the place relative to the home ("~/") or the machine
// ("/").
QStringList Rows(const BrowserInventory& inventory, const TestHome& home) {
    QStringList rows;
    for (const InventoryExtension& extension : inventory.Extensions()) {
        QString place = extension.place;
        // The home prefix is replaced before the machine one, so a path inside the home keeps "~/"
        // even if the home lies under the machine folder. For example, <home>/dev/helper becomes
        // "~/dev/helper" and <machine>/etc/x becomes "/etc/x", which lets the expected rows be
        // written without the temporary folders' real paths.
        place.replace(home.folders.home.NativePath() + u'/', QStringLiteral("~/"));
        place.replace(Machine(home) + u'/', QStringLiteral("/"));
        // Machine-wide and policy copies carry no profile and show "-" in that column, as the
        // expected rows below do.
        rows << QStringList{extension.browser,
                            extension.profile.isEmpty() ? QStringLiteral("-") : extension.profile,
                            extension.Id(), place,
                            InstallKindName(extension.how)}
                    .join(QStringLiteral(" | "));
    }
    return rows;
}

// The rows are compared as an ordered list, so this fixes both what Extensions() yields and its
// order. The policy rows come after every copy found on disk, and one id may appear under several
// browsers, profiles and ways of installing.
TEST(BrowserInventory, ListsEveryCopyOfEveryExtensionWithWhereItLivesAndHowItGotThere) {
    TestHome home;
    // Every test here plants the same home, and the rows and counts they check depend on what
    // Plant puts in it.
    Plant(home);
    const BrowserInventory inventory(home.folders);
    // Both Default copies of the Chrome layout under kChromeMac share this prefix; only the id at
    // its end differs.
    const QString chromeMac = QStringLiteral("~/") + kChromeMac + QStringLiteral("Default/Extensions/");
    const QString snap = QStringLiteral("~/") + kChromiumSnap + QStringLiteral("Default/Extensions/");
    EXPECT_EQ(Rows(inventory, home),
              (QStringList{
                  "Google Chrome | Default | " + kClean + " | " + chromeMac + kClean +
                      " | profile folder",
                  "Google Chrome | Default | " + kBadC2 + " | " + chromeMac + kBadC2 +
                      " | profile folder",
                  "Google Chrome | Profile 1 | " + kAdware + " | ~/" + kChromeLinux +
                      "Profile 1/Extensions/" + kAdware + " | profile folder",
                  "Firefox | ab12.default-esr | " + kFirefoxAdware + " | ~/" + kFirefoxEsr +
                      "ab12.default-esr/extensions/" + kFirefoxAdware + " | profile folder",
                  "Firefox | cd34.default-release | " + kFirefoxAdware +
                      " | ~/dev/coupons | sideloaded",
                  "Chromium | Default | " + kAdware + " | " + snap + kAdware + " | profile folder",
                  "Chromium | Default | " + kBadC2 + " | " + snap + kBadC2 + " | profile folder",
                  "Chromium | - | " + kAdware + " | /" + kChromiumExternal + " | machine-wide folder",
                  "Chromium | Default | " + kSideloaded + " | ~/dev/helper | sideloaded",
                  "Brave Browser | Default | " + kClean + " | ~/" + kBrave + "Default/Extensions/" +
                      kClean + " | profile folder",
                  "Microsoft Edge | Default | " + kAdware + " | ~/" + kEdgeFlatpak +
                      "Default/Extensions/" + kAdware + " | profile folder",
                  "Google Chrome | - | " + kForced + " | /" + kChromePolicy + " | policy",
                  "Google Chrome | - | " + kClean + " | /" + kChromePolicy + " | policy",
                  "Firefox | - | " + kFirefoxForced + " | /" + kFirefoxPolicy + " | policy",
              }));
    // An id is found in every browser, profile and place, whatever its letter case.
    QStringList places;
    // Upper-casing the id shows that the lookup ignores letter case. The Firefox rows don't match
    // because their add-on carries another id.
    for (const InventoryExtension* copy : inventory.WithId(kAdware.toUpper())) {
        places << copy->browser + u'/' + InstallKindName(copy->how);
    }
    // The copies come in the same relative order as in Extensions() above.
    EXPECT_EQ(places, (QStringList{"Google Chrome/profile folder", "Chromium/profile folder",
                                   "Chromium/machine-wide folder", "Microsoft Edge/profile folder"}));
    // Names and versions come from the extensions' manifests.
    const auto side = inventory.WithId(kSideloaded);
    // ASSERT, not EXPECT, so front() is never reached on an empty result.
    ASSERT_EQ(side.size(), 1U);
    EXPECT_EQ(side.front()->Name(), QStringLiteral("Search Helper"));
    EXPECT_EQ(side.front()->Version(), QStringLiteral("0.3"));
}

// Only profiles and policies that set an address give lines, so the other planted profiles add
// nothing. Profile lines come before policy lines because of the order of the two loops here.
TEST(BrowserInventory, KnowsTheAddressesOfEveryProfileAndPolicy) {
    TestHome home;
    Plant(home);
    const BrowserInventory inventory(home.folders);
    QStringList addresses;
    for (const InventoryProfile& profile : inventory.Profiles()) {
        for (const BrowserAddress& address : profile.addresses) {
            addresses << profile.browser + u'/' + profile.name + u'/' + address.SettingName() + u'/' +
                             address.address;
        }
    }
    for (const InventoryPolicy& policy : inventory.Policies()) {
        for (const BrowserAddress& address : policy.addresses) {
            addresses << policy.browser + QStringLiteral("/policy/") + address.SettingName() + u'/' +
                             address.address;
        }
    }
    EXPECT_EQ(addresses,
              (QStringList{
                  "Google Chrome/Default/home page/https://www.example.org/",
                  "Google Chrome/Default/search engine/https://find.hijack.example/q?s={searchTerms}",
                  "Firefox/ab12.default-esr/home page/https://start.hijack.example/",
                  "Google Chrome/policy/home page/https://intranet.example/",
                  "Google Chrome/policy/search engine/https://policy.hijack.example/?q={searchTerms}",
                  "Firefox/policy/home page/https://ff.hijack.example/",
              }));
}

// "Profile 9" is a link to a folder outside the home that holds an extension laid out as the
// browser lays one out. Following that link would list a copy of kClean from outside the home.
TEST(BrowserInventory, NeverReadsAProfileOrExtensionFolderThatLeadsOutOfTheHome) {
    TestHome home;
    Plant(home);
    // A profile folder, an extensions folder and a registered extension that are links out of
    // the home, and a proxy file naming a folder outside it.
    // On the machine's disk, beside the home.
    const QString outside = Machine(home) + QStringLiteral("/outside");
    // The inner 1.0_0 folder gives the outside copy of kClean the shape of a real install, so only
    // refusing the link keeps it out of the inventory.
    QDir().mkpath(outside + QStringLiteral("/Extensions/") + kClean + QStringLiteral("/1.0_0"));
    // The browser's folder must exist before a link can be made inside it.
    QDir().mkpath(home.PathOf(kChromeLinux));
    ASSERT_TRUE(QFile::link(outside, home.PathOf(kChromeLinux + QStringLiteral("Profile 9"))));
    // "Profile 9x" is a real folder with its own Preferences, so it passes as a profile; only its
    // Extensions subfolder is the link out.
    home.WriteFile(kChromeLinux + QStringLiteral("Profile 9x/Preferences"), "{}");
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/Extensions"),
                            home.PathOf(kChromeLinux + QStringLiteral("Profile 9x/Extensions"))));
    // A file in the Firefox flatpak profile's extensions folder whose text is a path naming the
    // outside folder rather than a folder in the home.
    home.WriteFile(kFirefoxFlatpak + QStringLiteral("cd34.default-release/extensions/out@x.example"),
                   "/outside");
    ConsoleCapture console;
    const BrowserInventory inventory(home.folders);
    for (const InventoryExtension& extension : inventory.Extensions()) {
        // A place under "Profile 9x" also contains "Profile 9", so the second check covers both
        // linked folders. The streamed place names the offending row when a check fails.
        EXPECT_FALSE(extension.place.startsWith(outside)) << extension.place.toStdString();
        EXPECT_FALSE(extension.place.contains(QStringLiteral("Profile 9"))) << extension.place.toStdString();
    }
}
} // namespace

namespace {
enum class Hostile { Fifo, LinkToDevZero, LinkToHostFile, HugeSparse, Garbage };

// Puts something hostile where a settings or policy file should be.
void PlantHostile(const QString& path, Hostile kind) {
    // Parent folders are made and any planted file is removed first, because mkfifo and
    // QFile::link both fail when the path already exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    switch (kind) {
    case Hostile::Fifo:
        // Opening a FIFO for reading blocks until something opens it for writing, so a reader that
        // does not stop at pipes would hang here.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Hostile::LinkToDevZero:
        // Reading from /dev/zero never reaches an end of file.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case Hostile::LinkToHostFile: {
        // A well-formed policy of the scanning machine's own, which must not count.
        const QString elsewhere = path + QStringLiteral(".elsewhere");
        // The target is a well-formed policy with an address of its own. The test below checks
        // that this address never appears among the policies read.
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"policies": {"Homepage": {"URL": "https://linked.example/"}}})");
        file.close();
        ASSERT_TRUE(QFile::link(elsewhere, path));
        break;
    }
    case Hostile::HugeSparse: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 1 << 32 is 4,294,967,296 bytes. Resizing extends the file without writing data, so on
        // file systems with holes it takes little disk space yet reports a 4 GB size.
        ASSERT_TRUE(file.resize(qint64(1) << 32));
        break;
    }
    case Hostile::Garbage: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 4096 unclosed brackets followed by bytes that cannot form valid JSON.
        file.write(QByteArray(4096, '[') + "\xff\xfe{{\"");
        break;
    }
    }
}

// Each case plants a fresh home, so only one file is hostile at a time and the expectations are
// those of an untouched home.
TEST(BrowserInventory, HostileSettingsFilesAreSkippedAndTheRestIsStillRead) {
    const struct {
        const char* label;
        QString file; // relative to the home; "/" first: relative to the machine
        Hostile kind;
    } cases[] = {
        {"Preferences a pipe", kChromeMac + QStringLiteral("Default/Preferences"), Hostile::Fifo},
        {"prefs.js a link to /dev/zero",
         kFirefoxEsr + QStringLiteral("ab12.default-esr/prefs.js"), Hostile::LinkToDevZero},
        {"a policy of 4 GB", QStringLiteral("/") + kChromePolicy, Hostile::HugeSparse},
        {"policies.json garbage", QStringLiteral("/") + kFirefoxPolicy, Hostile::Garbage},
        {"profiles.ini a pipe", kFirefoxEsr + QStringLiteral("profiles.ini"), Hostile::Fifo},
        {"a policy that is a link to a file elsewhere", QStringLiteral("/") + kFirefoxPolicy,
         Hostile::LinkToHostFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestHome home;
        Plant(home);
        // A file starting with '/' is placed under the machine folder, e.g. "/" + kChromePolicy
        // gives Machine(home) + "/" + kChromePolicy. Any other file is placed under the home.
        const QString path = c.file.startsWith(u'/') ? Machine(home) + c.file : home.PathOf(c.file);
        PlantHostile(path, c.kind);
        ConsoleCapture console;
        const BrowserInventory inventory(home.folders);
        // Everything else is still there: the Edge copy of the adware and the Firefox profiles.
        EXPECT_EQ(inventory.WithId(kAdware).size(), 4U);
        // Both Firefox profiles are still found, even in the case where profiles.ini is a pipe.
        EXPECT_EQ(inventory.FirefoxProfileFolders().size(), 2U);
        // This matters in the linked-policy case: the address of the file reached through the link
        // must never be taken as the machine's policy.
        for (const InventoryPolicy& policy : inventory.Policies()) {
            for (const BrowserAddress& address : policy.addresses) {
                EXPECT_NE(address.address, QStringLiteral("https://linked.example/"));
            }
        }
    }
}

} // namespace

namespace {
TEST(BrowserInventory, AFolderThatCannotBeReadIsReportedNotTakenForEmpty) {
    TestHome home;
    Plant(home);
    const QString extensions = home.PathOf(kChromeLinux + QStringLiteral("Profile 1/Extensions"));
    // Leaving only the write bit takes away both listing the folder and entering it.
    ASSERT_TRUE(QFile::setPermissions(extensions, QFileDevice::WriteOwner));
    const WithoutReadingEverything asAnOwner;
    // Root passes permission checks. If lowering that right fails, the folder would be read anyway
    // and the warning checked below could not appear.
    if (::geteuid() == 0 && !asAnOwner.Lowered()) {
        GTEST_SKIP() << "root reads every folder and could not give that up";
    }
    ConsoleCapture console;
    const BrowserInventory inventory(home.folders);
    // Permissions are restored right after the scan, so the folder can be listed and removed when
    // the home is cleaned up.
    QFile::setPermissions(extensions, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    // The warning names the folder and the system's reason. On failure, every captured line is
    // printed.
    EXPECT_TRUE(console.Contains(QStringLiteral("Warning: the folder %1 cannot be read: "
                                                "Permission denied; what it holds is not scanned")
                                     .arg(extensions)))
        << console.Lines().join(u'\n').toStdString();
    // Three copies of kAdware remain, one fewer than in a readable home, because the Chrome
    // Profile 1 copy sits in the folder that cannot be read.
    EXPECT_EQ(inventory.WithId(kAdware).size(), 3U);
}
} // namespace
