// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SpecialFolders.h"

#include "platform/PrivateFolder.h"

#include "platform/RealLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <pwd.h>
#include <unistd.h>

namespace {
// Without a QCoreApplication, the link /proc/self/exe is resolved instead; canonicalFilePath gives
// an empty string when it cannot be resolved.
QString ExecutablePath() {
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationFilePath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
} // namespace

QString SpecialFolders::ApplicationIdentifier() {
    return QStringLiteral("net.purgewell.Purgewell");
}

FileItem SpecialFolders::ApplicationFolder() const {
    if (!appData || !home) {
        return {};
    }
    // The signatures, the home lock and the scan log are written here: like the Trash, only a real
    // folder of the user in use, reached from the home without a link on the way, is used. A link
    // planted in its place (or in place of Application Support) would send those writes wherever
    // it points, so a private folder of this run takes its place then.
    const QString homePath = home.NativePath();
    const QString appDataPath = appData.NativePath();
    const QString role = QStringLiteral("The application folder");
    // The trailing '/' is required, so a home of "/home/al" does not count "/home/alice/Library"
    // as lying inside it.
    if (!appDataPath.startsWith(homePath + u'/')) {
        return PrivateFolder::FreshForThisRun(
            QStringLiteral("%1 %2 is not used: it lies outside the home folder")
                .arg(role, appData.Child(ApplicationIdentifier()).NativePath()));
    }
    // With home "/home/a" and appData "/home/a/Library/Application Support", the relative path is
    // "Library/Application Support/" followed by the identifier. PrivateFolder follows that path
    // down from the home.
    const QString relative =
        appDataPath.mid(homePath.size() + 1) + u'/' + ApplicationIdentifier();
    // When readOnly, the variant that makes no missing folder is used.
    return readOnly ? PrivateFolder::OwnBelowIfThere(home, relative, role)
                    : PrivateFolder::OwnBelow(home, relative, role);
}

namespace {
// The folders by role, with nothing looked at or made.
SpecialFolders Layout(const QString& home, const QString& resources, const QString& localLibrary,
                      const QString& system) {
    SpecialFolders folders;
    // absolutePath makes a relative home absolute against the working directory at the time of
    // building.
    folders.home = FileItem(QDir(home).absolutePath());
    folders.userLibrary = folders.home.Child(QStringLiteral("Library"));
    folders.appData = folders.userLibrary.Child(QStringLiteral("Application Support"));
    folders.localLibrary = FileItem(localLibrary);
    folders.system = FileItem(system);
    // Applications lies beside System: "/System" gives "/Applications", and a test's
    // "/tmp/x/System" gives "/tmp/x/Applications".
    folders.applications = folders.system.Parent().Child(QStringLiteral("Applications"));
    // The root is always "/" here; only WithSystemRoot sets another one.
    folders.systemRoot = FileItem(QStringLiteral("/"));
    folders.trash = folders.home.Child(QStringLiteral(".Trash"));
    folders.resources = FileItem(resources);
    folders.executable = FileItem(ExecutablePath());
    return folders;
}
} // namespace

SpecialFolders SpecialFolders::Build(const QString& home, const QString& resources,
                                     const QString& localLibrary, const QString& system) {
    return Layout(home, resources, localLibrary, system);
}

SpecialFolders SpecialFolders::BuildToRead(const QString& home, const QString& resources) {
    SpecialFolders folders = Layout(home, resources, QStringLiteral("/Library"),
                                    QStringLiteral("/System"));
    // Identical to Build with the default machine folders, except for the readOnly flag set after
    // the layout.
    folders.readOnly = true;
    return folders;
}

QString SpecialFolders::ResourcesBesideProgram() {
    const FileItem executable(ExecutablePath());
    // Two folders up from the executable: "/a/b/bin/prog" gives "/a/b/Resources".
    return executable.Parent().Parent().Child(QStringLiteral("Resources")).NativePath();
}

bool SpecialFolders::IsOwnHome() const {
    if (!home) {
        return false;
    }
    // The account's home, not $HOME, which the tests and --home runs may have set.
    const struct passwd* account = ::getpwuid(::geteuid());
    // When getpwuid finds no account, or the account has no home directory, `own` stays empty and
    // the home is not counted as the user's own.
    const QString own = account && account->pw_dir ? QFile::decodeName(account->pw_dir) : QString();
    const QString real = RealLocation::OfFolder(home.NativePath());
    // Both sides are resolved, so a home reached through a link still matches. An empty result on
    // either side never does.
    return !own.isEmpty() && !real.isEmpty() && real == RealLocation::OfFolder(own);
}

FileItem SpecialFolders::ConfigHome() const {
    if (!home) {
        return {};
    }
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The variable counts only for the user's own home and only when it is absolute. A relative or
    // empty value falls back to the home's ".config".
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured) && IsOwnHome()) {
        return FileItem(QDir::cleanPath(configured));
    }
    return home.Child(QStringLiteral(".config"));
}

FileItem SpecialFolders::OnSystem(const QString& path) const {
    if (!HasOtherSystemRoot()) {
        return FileItem(path);
    }
    // With root "/mnt/mac", "/etc/hosts" becomes "/mnt/mac/etc/hosts". A path without a leading
    // slash is given one first.
    return FileItem(systemRoot.NativePath() + (path.startsWith(u'/') ? path : u'/' + path));
}

FileItem SpecialFolders::MachineFolder(const QString& absolutePath) const {
    if (!system) {
        return {};
    }
    const QString machine = system.Parent().NativePath();
    // cleanPath removes the doubled slash: system "/System" gives machine "/", so "//etc/x"
    // becomes "/etc/x".
    return FileItem(QDir::cleanPath(machine + u'/' + absolutePath));
}

bool SpecialFolders::HasOtherSystemRoot() const {
    // A nil root and "/" both mean the machine's own disk.
    return systemRoot && systemRoot.NativePath() != u"/";
}

SpecialFolders SpecialFolders::WithSystemRoot(const QString& root) const {
    if (root.isEmpty()) {
        return *this;
    }
    SpecialFolders folders = *this;
    // systemRoot must be set before the calls below, because OnSystem reads it. The root is made
    // absolute and cleaned first.
    folders.systemRoot = FileItem(QDir::cleanPath(QDir(root).absolutePath()));
    folders.localLibrary = folders.OnSystem(QStringLiteral("/Library"));
    folders.system = folders.OnSystem(QStringLiteral("/System"));
    folders.applications = folders.OnSystem(QStringLiteral("/Applications"));
    return folders;
}

SpecialFolders SpecialFolders::ForHome(const QString& home, const QString& systemRoot) {
    // An empty home falls back to QDir::homePath, which follows $HOME on Unix.
    const QString homePath = home.isEmpty() ? QDir::homePath() : home;
    return Build(homePath, ResourcesBesideProgram()).WithSystemRoot(systemRoot);
}
