// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SpecialFolders.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary home folder with the folders of a user's Library, torn down with the object. Its
// SpecialFolders use the built bundle's Resources and private stand-ins for /Library and /System,
// so nothing outside the temporary folder is touched.
class TestHome {
public:
    TestHome();

    QString Path() const { return pDir.path(); }
    // Absolute path of `relative` inside the home.
    QString PathOf(const QString& relative) const;
    // Writes a file (making its folders) and returns its absolute path.
    QString WriteFile(const QString& relative, const QByteArray& content = QByteArray());
    QString MakeFolder(const QString& relative);

    SpecialFolders folders;

private:
    QTemporaryDir pDir;
};

// Puts a folder of fake tools first on PATH for the life of the object.
class FakeToolsOnPath {
public:
    explicit FakeToolsOnPath(const QString& folder);
    ~FakeToolsOnPath();
    // Writes an executable sh script named `name` into the folder.
    void AddTool(const QString& name, const QString& script);

private:
    QString pFolder;
    QByteArray pOldPath;
};

// Sets an environment variable for the life of the object and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* pName;
    QByteArray pOld;
    bool pHadOld;
};

// The bytes of the file at `path`; "(unreadable)" when it cannot be opened.
QByteArray ReadWholeFile(const QString& path);
// The names in the folder at `path`, hidden ones included, "." and ".." left out.
QStringList FolderEntries(const QString& path);
// Every file and folder below `root` (links not followed), by its path relative to it, sorted.
QStringList TreeBelow(const QString& root);
// The lines of the scan log in the application folder `appFolder`, without their dates; none when
// there is no log.
QStringList ScanLogLines(const QString& appFolder);

// Runs a command line through /bin/sh and fails the current test when it exits non-zero.
QString RunOrFail(const QString& commandLine);

// A key pair made with openssl for signing test signature files.
class TestKeyPair {
public:
    explicit TestKeyPair(const QString& folder);
    QString PrivateKey() const { return pPrivate; }
    QString PublicKey() const { return pPublic; }
    // Writes the detached SHA-1 signature of `file` to `signatureFile`.
    void Sign(const QString& file, const QString& signatureFile) const;

private:
    QString pPrivate;
    QString pPublic;
};
