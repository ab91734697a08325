// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestHome.h"

#include "platform/Shell.h"
#include "platform/ShellQuote.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

TestHome::TestHome() {
    EXPECT_TRUE(pDir.isValid());
    QDir root(pDir.path());
    // The home and machine subtrees sit side by side in the temporary folder. Only resources point
    // outside it, at the built bundle.
    root.mkpath(QStringLiteral("home/Library/Application Support"));
    root.mkpath(QStringLiteral("home/.Trash"));
    root.mkpath(QStringLiteral("machine/Library"));
    root.mkpath(QStringLiteral("machine/System"));
    // The trash is limited to its owner: read, write and search.
    QFile::setPermissions(root.filePath(QStringLiteral("home/.Trash")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    folders = SpecialFolders::Build(root.filePath(QStringLiteral("home")),
                                    QStringLiteral(PURGEWELL_BUNDLE_RESOURCES),
                                    root.filePath(QStringLiteral("machine/Library")),
                                    root.filePath(QStringLiteral("machine/System")));
}

QString TestHome::PathOf(const QString& relative) const {
    // relative may climb out of the home. For example, "../files/hosts" gives
    // "<home>/../files/hosts", a file beside the home.
    return folders.home.NativePath() + u'/' + relative;
}

QString TestHome::WriteFile(const QString& relative, const QByteArray& content) {
    const QString path = PathOf(relative);
    // Parent folders are made first, so a nested relative path can be written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open records a test failure but still returns the path. The write then puts nothing
    // there.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    return path;
}

QString TestHome::MakeFolder(const QString& relative) {
    const QString path = PathOf(relative);
    QDir().mkpath(path);
    return path;
}

FakeToolsOnPath::FakeToolsOnPath(const QString& folder)
    : pFolder(folder), pOldPath(qgetenv("PATH")) {
    QDir().mkpath(folder);
    // Prepending lets fakes shadow system tools for this process and every child it starts. For
    // example, PATH "/usr/bin" becomes "<folder>:/usr/bin".
    qputenv("PATH", QFile::encodeName(folder) + ':' + pOldPath);
}

FakeToolsOnPath::~FakeToolsOnPath() {
    // Each object restores the PATH it found, so nested objects must end in reverse order.
    qputenv("PATH", pOldPath);
}

void FakeToolsOnPath::AddTool(const QString& name, const QString& script) {
    const QString path = pFolder + u'/' + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The shebang line makes the file run under /bin/sh. The trailing newline ends the last
    // command.
    file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
    file.close();
    // The execute bit is needed for a PATH lookup to run the tool.
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value)
    : pName(name), pOld(qgetenv(name)), pHadOld(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    // A variable that was unset before is unset again rather than left empty.
    if (pHadOld) {
        qputenv(pName, pOld);
    } else {
        qunsetenv(pName);
    }
}

QString RunOrFail(const QString& commandLine) {
    const ShellResult result = Shell::Run(commandLine);
    // A failing command records a test failure showing the command and its output, then returns
    // the output anyway.
    EXPECT_EQ(result.exitCode, 0) << commandLine.toStdString() << "\n"
                                  << result.output.toStdString();
    return result.output;
}

TestKeyPair::TestKeyPair(const QString& folder)
    : pPrivate(folder + QStringLiteral("/test-key.pem")),
      pPublic(folder + QStringLiteral("/test-key.pub.pem")) {
    QDir().mkpath(folder);
    // ShellQuote keeps each path one argument even when it contains spaces. The public key is
    // derived from the private one in PEM.
    RunOrFail(QStringLiteral("openssl genrsa -out %1 2048 2>/dev/null").arg(ShellQuote(pPrivate)));
    RunOrFail(QStringLiteral("openssl rsa -in %1 -pubout -out %2 2>/dev/null")
                  .arg(ShellQuote(pPrivate), ShellQuote(pPublic)));
}

void TestKeyPair::Sign(const QString& file, const QString& signatureFile) const {
    // Writes a raw SHA-1 RSA signature of file into signatureFile.
    RunOrFail(QStringLiteral("openssl dgst -sha1 -sign %1 -out %2 %3")
                  .arg(ShellQuote(pPrivate), ShellQuote(signatureFile), ShellQuote(file)));
}

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    // An unreadable file gives the text "(unreadable)", so a comparison with expected content
    // fails visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList FolderEntries(const QString& path) {
    // Hidden and system entries are listed too. "." and ".." are not.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

QStringList ScanLogLines(const QString& appFolder) {
    QFile file(appFolder + QStringLiteral("/Purgewell_log.txt"));
    // A missing log gives an empty list.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The leading "YYYY-MM-DD hh:mm:ss: " stamp is removed, so lines compare whatever the time of
    // the run.
    static const QRegularExpression date(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: "));
    for (QString& line : lines) {
        line.remove(date);
    }
    return lines;
}

QStringList TreeBelow(const QString& root) {
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Each path keeps its leading slash. For example, root "/t/x" and entry "/t/x/a/b" give
        // "/a/b".
        paths << it.next().mid(root.size());
    }
    // Sorting makes the list independent of the order the iterator walks in.
    paths.sort();
    return paths;
}
