// SPDX-License-Identifier: GPL-3.0-or-later
// An extension's own description of itself, as the Chrome and Firefox extensions name themselves:
// manifest.json with its localised messages, and Firefox's older install.rdf and manifest.xml.
// The input is the manifest, then after a NUL byte (which no JSON text holds) the messages.
#include "FuzzInput.h"
#include "extensions/CChromeExtension.h"
#include "extensions/CFirefoxExtension.h"
#include "extensions/ExtensionFiles.h"
#include "platform/Console.h"

#include <QHash>

namespace {

// An extension's files held in memory: a path names a file, and every folder above it exists.
class MemoryFiles : public ExtensionFiles {
public:
    void Add(const QString& path, const QByteArray& content) { pFiles.insert(path, content); }

    using ExtensionFiles::Read;
    bool Read(const QString& relativePath, QByteArray& content, QString& error) const override {
        const auto found = pFiles.constFind(relativePath);
        if (found == pFiles.constEnd()) {
            error = QStringLiteral("no such file");
            return false;
        }
        content = *found;
        return true;
    }
    bool Exists(const QString& relativePath) const override {
        if (pFiles.contains(relativePath)) {
            return true;
        }
        const QString folder = relativePath + u'/';
        for (auto it = pFiles.constBegin(); it != pFiles.constEnd(); ++it) {
            if (it.key().startsWith(folder)) {
                return true;
            }
        }
        return false;
    }
    QStringList Folders(const QString& relativePath) const override {
        const QString prefix = relativePath.isEmpty() ? QString() : relativePath + u'/';
        QStringList names;
        for (auto it = pFiles.constBegin(); it != pFiles.constEnd(); ++it) {
            if (!it.key().startsWith(prefix)) {
                continue;
            }
            const QString rest = it.key().mid(prefix.size());
            const qsizetype slash = rest.indexOf(u'/');
            if (slash > 0 && !names.contains(rest.left(slash))) {
                names << rest.left(slash);
            }
        }
        return names;
    }
    QString Where(const QString& relativePath) const override {
        return QStringLiteral("memory:") + relativePath;
    }

private:
    QHash<QString, QByteArray> pFiles;
};

// The readers of a Chrome extension's manifest, reached without a folder on disk.
class ChromeManifestReader : public CChromeExtension {
public:
    using CChromeExtension::CChromeExtension;
    using CChromeExtension::GetNameFromManifestFile;
};

// The same for Firefox's three kinds of description.
class FirefoxManifestReader : public CFirefoxExtension {
public:
    using CFirefoxExtension::CFirefoxExtension;
    using CFirefoxExtension::GetNameFromInstallRDF;
    using CFirefoxExtension::GetNameFromManifestJSON;
    using CFirefoxExtension::GetNameFromManifestXML;
};

const SpecialFolders& Folders() {
    static const SpecialFolders folders =
        SpecialFolders::Build(QStringLiteral("/nonexistent-purgewell-fuzz/home"),
                              QStringLiteral("/nonexistent-purgewell-fuzz/Resources"));
    return folders;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConsoleCapture console;
    const QByteArray bytes = FuzzInput::Bytes(data, size);
    const qsizetype split = bytes.indexOf('\0');
    const QByteArray manifest = split < 0 ? bytes : bytes.left(split);
    const QByteArray messages = split < 0 ? QByteArray() : bytes.mid(split + 1);

    MemoryFiles files;
    files.Add(QStringLiteral("manifest.json"), manifest);
    files.Add(QStringLiteral("1.0_0/manifest.json"), manifest);
    files.Add(QStringLiteral("install.rdf"), manifest);
    files.Add(QStringLiteral("extensionData/manifest.xml"), manifest);
    if (split >= 0) {
        files.Add(QStringLiteral("_locales/en/messages.json"), messages);
        files.Add(QStringLiteral("1.0_0/_locales/en/messages.json"), messages);
    }

    ChromeManifestReader chrome(
        FileItem(QStringLiteral("/nonexistent-purgewell-fuzz/abcdefghijklmnopabcdefghijklmnop")),
        Folders());
    chrome.GetNameFromManifestFile(files, QStringLiteral("manifest.json"));
    chrome.GetNameFromManifestFile(files, QStringLiteral("1.0_0/manifest.json"));

    FirefoxManifestReader firefox(
        FileItem(QStringLiteral("/nonexistent-purgewell-fuzz/addon@example.org.xpi")), Folders());
    firefox.GetNameFromManifestJSON(files);
    firefox.GetNameFromInstallRDF(files);
    firefox.GetNameFromManifestXML(files);
    return 0;
}
