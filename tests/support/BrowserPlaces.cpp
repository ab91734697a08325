// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrowserPlaces.h"

#include "ArchiveFixtures.h"

#include <QDir>
#include <QFileInfo>

namespace {
using Files = QList<QPair<QString, QByteArray>>;

// Each name is joined to `folder` with "/" and written relative to the home, so a name may hold
// further path parts such as "_locales/fr".
void WriteFiles(TestHome& home, const QString& folder, const Files& files) {
    for (const auto& [name, content] : files) {
        home.WriteFile(folder + u'/' + name, content);
    }
}

// A packed add-on at `relative` (inside the home, or beside it with "../").
void WriteXpi(TestHome& home, const QString& relative, const Files& files) {
    // The sources sit beside the home under "xpi-sources" in a folder named after the add-on's
    // file, so each add-on needs a file name of its own.
    const QString source = QStringLiteral("../xpi-sources/") + QFileInfo(relative).fileName();
    WriteFiles(home, source, files);
    const QString xpi = home.PathOf(relative);
    // The folders leading to the .xpi are made first, because zip creates only the archive file.
    QDir().mkpath(QFileInfo(xpi).absolutePath());
    ArchiveFixtures::MakeZip(home.PathOf(source), xpi);
}

void PlantFirefox(TestHome& home) {
    using namespace BrowserPlaces;
    const QString profiles = kFirefox + QStringLiteral("Profiles/");
    // The default profile of old, which profiles.ini does not name.
    WriteFiles(
        home, profiles + QStringLiteral("q0.default/extensions/legacy@toolbar.example"),
        {{"install.rdf", "<RDF xmlns:em=\"http://www.mozilla.org/2004/em-rdf#\"><Description>"
                         "<em:name>Legacy Toolbar</em:name></Description></RDF>"}});
    // This profile is listed in profiles.ini with IsRelative=0 and its cleaned absolute path. Its
    // section, Profile1, comes before Profile0.
    const QString absolute = QDir::cleanPath(home.PathOf(kAbsoluteProfile));
    // The lines end in CR LF, so a reader has to strip the carriage returns. Profile0 is marked
    // Default=1.
    home.WriteFile(kFirefox + QStringLiteral("profiles.ini"),
                   "[General]\r\nStartWithLastProfile=1\r\n\r\n"
                   "[Profile1]\r\nName=work\r\nIsRelative=0\r\nPath=" +
                       absolute.toUtf8() +
                       "\r\n\r\n[Profile0]\r\nName=default-release\r\nIsRelative=1\r\n"
                       "Path=Profiles/r7.default-release\r\nDefault=1\r\n\r\n"
                       "[Install4F96D1932A9F858E]\r\nDefault=Profiles/r7.default-release\r\n");
    // Named through the default locale's messages; its id in browser_specific_settings.
    WriteXpi(home, profiles + QStringLiteral("r7.default-release/extensions/shopper@deals.xpi"),
             {{"manifest.json", R"({"manifest_version": 2, "name": "__MSG_extName__",
                  "default_locale": "fr",
                  "browser_specific_settings": {"gecko": {"id": "shopper@deals.example"}}})"},
              {"_locales/fr/messages.json", R"({"extName": {"message": "Deal Finder Pro"}})"},
              {"_locales/en/messages.json", R"({"extName": {"message": "Wrong Locale"}})"},
              {"content.js", "fetch('https://deals-finder.example/track')"}});
    // A name that no locale has and no id: extensions.json of its profile names it by the file's
    // name.
    WriteXpi(home, kAbsoluteProfile + QStringLiteral("/extensions/{5b1e-77aa}.xpi"),
             {{"manifest.json", R"({"manifest_version": 2, "name": "__MSG_appName__"})"}});
    // The listed id differs from the .xpi's file name only in letter case, and another add-on
    // comes before it in the list.
    home.WriteFile(kAbsoluteProfile + QStringLiteral("/extensions.json"),
                   R"({"schemaVersion": 35, "addons": [
                        {"id": "other@x.example", "defaultLocale": {"name": "Other"}},
                        {"id": "{5B1E-77AA}", "type": "extension",
                         "defaultLocale": {"name": "Search Helper Plus"}}]})");
    // A folder the default locale cannot name ("de" lacks the key) but "en" can; its id in
    // "applications".
    WriteFiles(home, profiles + QStringLiteral("zz9.unlisted/extensions/coupon-folder"),
               {{"manifest.json", R"({"name": "__MSG_Name__", "default_locale": "de",
                   "applications": {"gecko": {"id": "coupon@buddy.example"}}})"},
                {"_locales/de/messages.json", R"({"other": {"message": "Nicht"}})"},
                {"_locales/en/messages.json", R"({"name": {"message": "Coupon Buddy"}})"}});
}

void PlantSafari(TestHome& home) {
    using namespace BrowserPlaces;
    // The browser's two extension lists are kept under its container in the home's Library.
    const QString safari =
        home.PathOf(QStringLiteral("Library/Containers/com.apple.Safari/Data/Library/Safari/"));
    // Both entries join a bundle identifier to a code in parentheses. The home carries the first
    // entry's bundle; no folder here carries the second's.
    ArchiveFixtures::WritePlist(
        safari + QStringLiteral("AppExtensions/Extensions.plist"),
        QStringLiteral("{'com.example.TabSearch.Extension (ABCDE12345)': {'Enabled': True},"
                       " 'com.example.Gone.Extension (ABCDE12345)': {'Enabled': True}}"),
        true);
    // The single entry in the XML list is disabled, and its bundle sits under the machine folder
    // rather than the home.
    ArchiveFixtures::WritePlist(
        safari + QStringLiteral("WebExtensions/Extensions.plist"),
        QStringLiteral("{'com.example.Weather.WebExt (XYZ9876543)': {'Enabled': False}}"), false);

    // This bundle has both a bundle name and a display name, and is written in binary form.
    ArchiveFixtures::WritePlist(
        home.PathOf(kTabSearchAppex + QStringLiteral("/Contents/Info.plist")),
        QStringLiteral("{'CFBundleIdentifier': 'com.example.TabSearch.Extension',"
                       " 'CFBundleName': 'TabSearch', 'CFBundleDisplayName': 'Tab Search Pro'}"),
        true);
    home.WriteFile(kTabSearchAppex + QStringLiteral("/Contents/Resources/script.js"),
                   "new Image().src = 'https://tabsearch-tracker.example/p';");
    home.WriteFile(kTabSearchApp + QStringLiteral("/Contents/MacOS/Tab Search"), "binary");

    // MachineFolder is already an absolute path, so the paths below are joined to it directly
    // rather than passed through PathOf.
    const QString machine = MachineFolder(home);
    ArchiveFixtures::WritePlist(
        machine + u'/' + kWeatherAppex + QStringLiteral("/Contents/Info.plist"),
        QStringLiteral("{'CFBundleIdentifier': 'com.example.Weather.WebExt',"
                       " 'CFBundleName': 'Weather Web'}"),
        false);
    // Carried by an application but not listed by Safari.
    ArchiveFixtures::WritePlist(
        machine + QStringLiteral("/Applications/Other.app/Contents/PlugIns/Other.appex/"
                                 "Contents/Info.plist"),
        QStringLiteral("{'CFBundleIdentifier': 'com.example.Other',"
                       " 'CFBundleDisplayName': 'Other Thing'}"),
        true);
}
} // namespace

// Returns the parent of the home's system folder, in native form. kWeatherAppex is joined to this
// root.
QString BrowserPlaces::MachineFolder(const TestHome& home) {
    return home.folders.system.Parent().NativePath();
}

// Both sets of fixtures are planted into the same home, so a test sees all of them together.
void BrowserPlaces::Plant(TestHome& home) {
    PlantFirefox(home);
    PlantSafari(home);
}
