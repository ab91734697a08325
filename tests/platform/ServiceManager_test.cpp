// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own units: which files are units of the running user, and how systemctl is asked to
// stop one (a stand-in systemctl on PATH records its arguments, one a line).
#include "platform/Console.h"
#include "platform/ServiceManager.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QStringList Lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

class UserUnits : public ::testing::Test {
protected:
    // `home` is declared before `tools`, so it is built first and home.Path() is ready here.
    // Swapping the two members would hand `tools` the path of a home not yet made.
    UserUnits() : tools(home.Path() + QStringLiteral("/tools")) {
        tools.AddTool(QStringLiteral("systemctl"),
                      QStringLiteral("printf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/calls\""));
    }
    // This is the same file the script writes to: $(dirname "$0") is the tools folder.
    QString Calls() const { return home.Path() + QStringLiteral("/tools/calls"); }
    QString UnitFolder() const { return ServiceManager::UserUnitFolder(home.folders.home); }
    // ASSERT_EQ works here because Link returns void. A failed link returns from this helper only,
    // and the test goes on with the failure recorded.
    void Link(const QString& target, const QString& link) {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
            0);
    }

    TestHome home;
    FakeToolsOnPath tools;
};

TEST_F(UserUnits, AUnitIsAFileDirectlyInTheOwnHomesUnitFolderByItsRealLocation) {
    // HOME is pointed at the test home so that it counts as the running user's own home.
    ScopedEnvironment ownHome("HOME", QFile::encodeName(home.folders.home.NativePath()));
    const QString unit = home.WriteFile(QStringLiteral(".config/systemd/user/ad.service"));
    // Around the one real unit, the tests set a copy under a .wants folder, a copy one level too
    // high, a drop-in folder named like the unit, an outside file, a link to that file inside the
    // unit folder, and a link to the unit folder itself.
    home.WriteFile(QStringLiteral(".config/systemd/user/default.target.wants/ad.service"));
    home.WriteFile(QStringLiteral(".config/systemd/ad.service"));
    home.MakeFolder(QStringLiteral(".config/systemd/user/ad.service.d"));
    home.WriteFile(QStringLiteral("elsewhere/real.service"));
    Link(home.PathOf(QStringLiteral("elsewhere/real.service")),
         UnitFolder() + QStringLiteral("/linked.service"));
    Link(UnitFolder(), home.PathOf(QStringLiteral("units")));

    struct Case {
        const char* relative;
        const char* unit; // empty: none
    };
    // Only entries lying directly in the unit folder count. The .wants copy is one folder too
    // deep, the other copy one folder too high, the .d entry is a folder, and the outside file
    // lies elsewhere even though a link inside points to it.
    const Case cases[] = {
        {".config/systemd/user/ad.service", "ad.service"},
        {"units/ad.service", "ad.service"}, // spelled through a link, lying in the folder
        {".config/systemd/user/linked.service", "linked.service"}, // the link is the unit file
        {".config/systemd/user/default.target.wants/ad.service", ""},
        {".config/systemd/ad.service", ""},
        {".config/systemd/user/ad.service.d", ""},
        {"elsewhere/real.service", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServiceManager::UserUnitOf(home.folders.home,
                                             FileItem(home.PathOf(QString::fromUtf8(c.relative)))),
                  QString::fromUtf8(c.unit))
            << c.relative;
    }

    // The home given through a link is the same home.
    const QString linkedHome = home.Path() + QStringLiteral("/home-link");
    // A second name for the same home, made through a link; both checks below must treat it as the
    // running user's home.
    Link(home.folders.home.NativePath(), linkedHome);
    EXPECT_TRUE(ServiceManager::IsRunningUsersHome(FileItem(linkedHome)));
    EXPECT_EQ(ServiceManager::UserUnitOf(FileItem(linkedHome), FileItem(unit)),
              QStringLiteral("ad.service"));
}

TEST_F(UserUnits, AnotherHomeHasNoUnitsOfTheRunningUser) {
    const QString unit = home.WriteFile(QStringLiteral(".config/systemd/user/ad.service"));
    // HOME now names the tools folder, so the test home is no longer the home HOME gives.
    ScopedEnvironment otherHome("HOME", QFile::encodeName(home.Path() + QStringLiteral("/tools")));
    EXPECT_FALSE(ServiceManager::IsRunningUsersHome(home.folders.home));
    EXPECT_EQ(ServiceManager::UserUnitOf(home.folders.home, FileItem(unit)), QString());
}

TEST_F(UserUnits, AHomeOwnedBySomeoneElseIsNotTheRunningUsersEvenWhenHomeSaysSo) {
    // Changing a folder's owner needs root, so other users skip this test.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing an owner needs root";
    }
    ScopedEnvironment ownHome("HOME", QFile::encodeName(home.folders.home.NativePath()));
    EXPECT_TRUE(ServiceManager::IsRunningUsersHome(home.folders.home));
    // Hands the home to another uid and gid. HOME still names it, yet it must no longer count as
    // the running user's.
    ASSERT_EQ(::chown(QFile::encodeName(home.folders.home.NativePath()).constData(), 65534, 65534),
              0);
    EXPECT_FALSE(ServiceManager::IsRunningUsersHome(home.folders.home));
}

TEST_F(UserUnits, SystemctlGetsTheNameAsOneArgumentAfterTheOptions) {
    // The name holds blanks, quotes and a command substitution. Passed through a shell, it would
    // split into several words or create x in the current folder.
    const QString name = QStringLiteral("ad co $(touch x) 'q\".service");
    ConsoleCapture console;
    EXPECT_TRUE(ServiceManager::DisableUserUnit(name));
    // Five lines for five arguments show the name arrived whole, after "--", where it cannot be
    // read as an option.
    EXPECT_EQ(Lines(Calls()), (QStringList{"--user", "disable", "--now", "--", name}));
    EXPECT_TRUE(console.Lines().isEmpty());
    // If no x appears in the current folder, the substitution inside the name was never run.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/x")));
}

TEST_F(UserUnits, ANameThatIsNoPlainFileNameIsRefused) {
    // Each name starts with a dash, holds a slash, is "..", or is empty.
    for (const QString& name :
         {QStringLiteral("-ad.service"), QStringLiteral("--now"), QStringLiteral("../ad.service"),
          QStringLiteral("a/b.service"), QStringLiteral(".."), QString()}) {
        ConsoleCapture console;
        EXPECT_FALSE(ServiceManager::DisableUserUnit(name)) << name.toStdString();
        EXPECT_EQ(console.Lines(),
                  QStringList{QStringLiteral("Not stopping the user unit \"%1\": it is not a "
                                             "plain file name.")
                                  .arg(name)});
    }
    // The calls file is still empty, so none of the refused names reached systemctl.
    EXPECT_TRUE(Lines(Calls()).isEmpty());
}

TEST_F(UserUnits, AFailingOrMissingSystemctlIsLogged) {
    tools.AddTool(QStringLiteral("systemctl"),
                  QStringLiteral("echo 'Failed to connect to bus: No medium found' >&2; exit 1"));
    ConsoleCapture console;
    EXPECT_FALSE(ServiceManager::DisableUserUnit(QStringLiteral("ad.service")));
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("systemctl --user disable --now -- ad.service failed "
                                         "(exit status 1): Failed to connect to bus: No medium "
                                         "found")});

    console.Clear();
    // With systemctl removed and PATH naming only the tools folder, no systemctl can be found.
    // Only the start of the line is checked, since the reason after it is not fixed here.
    QFile::remove(home.Path() + QStringLiteral("/tools/systemctl"));
    ScopedEnvironment onlyTools("PATH", QFile::encodeName(home.Path() + QStringLiteral("/tools")));
    EXPECT_FALSE(ServiceManager::DisableUserUnit(QStringLiteral("ad.service")));
    ASSERT_EQ(console.Lines().size(), 1);
    EXPECT_TRUE(console.Lines().first().startsWith(
        QStringLiteral("Could not run systemctl --user disable --now -- ad.service: ")))
        << console.Lines().first().toStdString();
}

} // namespace

namespace {
// The watch's unit turned on and off, and asked about, as the application's menu does.
TEST_F(UserUnits, EnablesAsksAndDisablesTheWatchUnit) {
    ConsoleCapture console;
    EXPECT_TRUE(ServiceManager::EnableUserUnit(QStringLiteral("purgewell-watch.service")));
    EXPECT_TRUE(ServiceManager::IsUserUnitEnabled(QStringLiteral("purgewell-watch.service")));
    EXPECT_TRUE(ServiceManager::DisableUserUnit(QStringLiteral("purgewell-watch.service")));
    // The three calls are recorded in order, five lines each.
    EXPECT_EQ(Lines(Calls()),
              (QStringList{"--user", "enable", "--now", "--", "purgewell-watch.service", "--user",
                           "is-enabled", "--quiet", "--", "purgewell-watch.service", "--user",
                           "disable", "--now", "--", "purgewell-watch.service"}));
    EXPECT_TRUE(console.Lines().isEmpty());
    // A name that could be read as an option is never handed on.
    EXPECT_FALSE(ServiceManager::EnableUserUnit(QStringLiteral("--global")));
    EXPECT_FALSE(ServiceManager::IsUserUnitEnabled(QStringLiteral("--global")));
    // Still 15 lines, so neither "--global" call reached systemctl.
    EXPECT_EQ(Lines(Calls()).size(), 15);
}

// A disabled unit is "no" without a console line; a failing enable is told.
TEST_F(UserUnits, ADisabledUnitIsNoAndAFailedEnableIsLogged) {
    tools.AddTool(
        QStringLiteral("systemctl"),
        QStringLiteral("echo 'Unit purgewell-watch.service does not exist.' >&2; exit 1"));
    ConsoleCapture console;
    // A failed is-enabled is read as "not enabled" and logs nothing, unlike the failed enable
    // below.
    EXPECT_FALSE(ServiceManager::IsUserUnitEnabled(QStringLiteral("purgewell-watch.service")));
    EXPECT_TRUE(console.Lines().isEmpty());
    EXPECT_FALSE(ServiceManager::EnableUserUnit(QStringLiteral("purgewell-watch.service")));
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("systemctl --user enable --now -- purgewell-watch.service "
                                         "failed (exit status 1): Unit purgewell-watch.service "
                                         "does not exist.")});
}
} // namespace
