// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChromiumFamilyHome.h"

#include "ArchiveFixtures.h"

#include <QDir>

namespace {
// The folder, relative to a home, under which each browser's data is kept. It is used again below
// "../machine" for the external extensions list.
const QString kSupport = QStringLiteral("Library/Application Support/");

// An unpacked extension: <profile>/Extensions/<id>/<version>/ with its manifest and files.
QString PlantUnpacked(TestHome& home, const QString& profile, const QString& id,
                      const QByteArray& manifest, const QList<QPair<QString, QByteArray>>& files) {
    // Every extension gets the single version folder "1.0_0". The path returned is the cleaned id
    // folder above it, which the struct's fields hold.
    const QString version =
        profile + QStringLiteral("/Extensions/") + id + QStringLiteral("/1.0_0/");
    home.WriteFile(version + QStringLiteral("manifest.json"), manifest);
    for (const auto& [name, content] : files) {
        home.WriteFile(version + name, content);
    }
    return QDir::cleanPath(home.PathOf(profile + QStringLiteral("/Extensions/") + id));
}

// A 32-character id made of one repeated letter, so each letter gives a different id: Id('a') is
// 32 'a's.
QString Id(char letter) {
    return QString(32, QLatin1Char(letter));
}
} // namespace

ChromiumFamilyHome::ChromiumFamilyHome(TestHome& home) {
    const QString chrome = kSupport + QStringLiteral("Google/Chrome/");
    // Each of the three profiles gets an empty JSON Preferences file.
    for (const char* profile : {"Default", "Profile 2", "System Profile"}) {
        home.WriteFile(chrome + QString::fromUtf8(profile) + QStringLiteral("/Preferences"), "{}");
    }
    chromeDefault = PlantUnpacked(home, chrome + QStringLiteral("Default"), Id('a'),
                                  "{\"name\": \"Default Helper\"}", {});
    // The manifest's name is a message key. It resolves to "Free Twit Tube" only through the
    // English messages file.
    chromeProfile2 = PlantUnpacked(home, chrome + QStringLiteral("Profile 2"), Id('b'),
                                   "{\"name\": \"__MSG_appName__\", \"default_locale\": \"en\"}",
                                   {{QStringLiteral("_locales/en/messages.json"),
                                     "{\"appName\": {\"message\": \"Free Twit Tube\"}}"}});
    chromeSystem = PlantUnpacked(home, chrome + QStringLiteral("System Profile"), Id('c'),
                                 "{\"name\": \"Twit Tube\"}", {});

    const QString brave = kSupport + QStringLiteral("BraveSoftware/Brave-Browser/Default");
    home.WriteFile(brave + QStringLiteral("/Preferences"), "{}");
    this->brave = PlantUnpacked(home, brave, Id('d'), "{\"name\": \"Search Tool\"}",
                                {{QStringLiteral("js/bg.js"), "var ICJavaScriptEnvironmentInfo;"}});

    const QString edge = kSupport + QStringLiteral("Microsoft Edge/Profile 1");
    home.WriteFile(edge + QStringLiteral("/Preferences"), "{}");
    this->edge =
        PlantUnpacked(home, edge, Id('e'), "{\"name\": \"Chat Helper\"}",
                      {{QStringLiteral("Info.plist"), "<string>com.zako.chatzum</string>"}});

    // This browser has no profile folder, so the extension sits directly under its support folder.
    opera = PlantUnpacked(home, kSupport + QStringLiteral("com.operasoftware.Opera"), Id('f'),
                          "{\"name\": \"Twit Tube\"}", {});

    // The packed extension's sources and ZIP file are kept beside the home.
    home.WriteFile(QStringLiteral("../src/packed/manifest.json"), "{\"name\": \"Packed Tool\"}");
    home.WriteFile(QStringLiteral("../src/packed/bg.js"), "ICJavaScriptEnvironmentInfo();");
    ArchiveFixtures::MakeZip(home.PathOf(QStringLiteral("../src/packed")),
                             home.PathOf(QStringLiteral("../src/packed.zip")));
    vivaldiCrx = QDir::cleanPath(home.PathOf(QStringLiteral("../packed/tool.crx")));
    QDir().mkpath(QFileInfo(vivaldiCrx).absolutePath());
    // The ZIP is wrapped as a version 3 CRX with a 64-byte header.
    ArchiveFixtures::MakeCrx3(home.PathOf(QStringLiteral("../src/packed.zip")), vivaldiCrx, 64);
    // The JSON entry goes under "../machine", outside the home, and names the CRX by its cleaned
    // absolute path. The path that WriteFile returns is cleaned too.
    vivaldiJson = QDir::cleanPath(home.WriteFile(
        QStringLiteral("../machine/") + kSupport + QStringLiteral("Vivaldi/External Extensions/") +
            Id('g') + QStringLiteral(".json"),
        "{\"external_crx\": \"" + vivaldiCrx.toUtf8() + "\"}"));
}
