// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/Appcast.h"

#include "platform/Text.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

namespace {
// Values longer than this are no version, date or address a publisher writes.
constexpr qsizetype kLongestValue = 2048;

// A missing attribute or text reads as an empty string in pugixml, so an absent value and a blank
// one both come back empty here.
QString Trimmed(const char* value) {
    return QString::fromUtf8(value).trimmed();
}

// The URI bound to `prefix` (empty: the default namespace) where `node` stands.
QString NamespaceOf(pugi::xml_node node, const QString& prefix) {
    // The attribute that binds the prefix: "xmlns" for the default namespace, "xmlns:sp" for the
    // prefix "sp".
    const QByteArray declaration =
        prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix.toUtf8();
    // The nearest declaration going up from the element wins, as XML scoping requires. Past the
    // root, parent() is null and the loop ends with an empty string, which never matches the
    // updater's namespace.
    for (; node; node = node.parent()) {
        const pugi::xml_attribute bound = node.attribute(declaration.constData());
        if (bound) {
            return QString::fromUtf8(bound.value());
        }
    }
    return {};
}

// Splits "prefix:local" (or "local").
std::pair<QString, QString> Split(const char* qualifiedName) {
    const QString name = QString::fromUtf8(qualifiedName);
    // Only the first colon splits: "a:b:c" gives prefix "a" and local "b:c", which matches none of
    // the plain local names asked for.
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? std::pair{QString(), name}
                     : std::pair{name.left(colon), name.mid(colon + 1)};
}

// An element of the updater's namespace, by whatever prefix (or default namespace) it is bound.
bool IsOurs(const pugi::xml_node& element, const char* localName) {
    // The local name is compared first, so the walk up the ancestors for the namespace runs only
    // on a name that already matches.
    const auto [prefix, local] = Split(element.name());
    return local == QLatin1String(localName) &&
           NamespaceOf(element, prefix) == QLatin1String(Appcast::kNamespace);
}

// An element of RSS itself: no prefix.
bool IsPlain(const pugi::xml_node& element, const char* name) {
    // An exact match of the raw name, so a prefixed or differently cased "rss" or "channel" is not
    // taken.
    return std::strcmp(element.name(), name) == 0;
}

// The first element child with that local name in the updater's namespace; later duplicates are
// not seen. A null node comes back when there is none, and its text reads empty.
pugi::xml_node OurChild(const pugi::xml_node& parent, const char* localName) {
    for (const pugi::xml_node& child : parent.children()) {
        if (child.type() == pugi::node_element && IsOurs(child, localName)) {
            return child;
        }
    }
    return {};
}

// An attribute of the updater's namespace; an attribute without a prefix is in no namespace.
pugi::xml_attribute OurAttribute(const pugi::xml_node& element, const char* localName) {
    // Declarations such as xmlns:version carry the prefix "xmlns" and are skipped, so a
    // declaration whose local part names a wanted value is never read as that value.
    for (const pugi::xml_attribute& attribute : element.attributes()) {
        const auto [prefix, local] = Split(attribute.name());
        if (!prefix.isEmpty() && prefix != u"xmlns" && local == QLatin1String(localName) &&
            NamespaceOf(element, prefix) == QLatin1String(Appcast::kNamespace)) {
            return attribute;
        }
    }
    return {};
}

// An RSS date ("Sun, 13 Dec 2026 21:41:13 GMT"): RFC 2822, whose old zone names Qt reads only as
// offsets.
QDateTime PublicationDate(QString text) {
    // Only these universal zone names are rewritten, to the numeric "+0000", so a date ending in "
    // UTC" reaches Qt with that offset instead. Any other named zone goes to Qt unchanged.
    static const char* const kUniversal[] = {" GMT", " UT", " UTC", " Z"};
    for (const char* zone : kUniversal) {
        if (text.endsWith(QLatin1String(zone), Qt::CaseInsensitive)) {
            text = text.left(text.size() - qsizetype(std::strlen(zone))) + QStringLiteral(" +0000");
            break;
        }
    }
    // Text that Qt cannot read gives an invalid QDateTime, which ReadRollout reports.
    return QDateTime::fromString(text, Qt::RFC2822Date);
}

// Reads one item, noting what it cannot use.
class ItemReader {
public:
    // Items are named from one, so index 0 gives "item 1" in every note. The notes list is held by
    // reference and must outlive the reader.
    ItemReader(const pugi::xml_node& item, const QUrl& feed, int index, QStringList& ignored)
        : pItem(item), pFeed(feed), pIgnored(ignored),
          pName(QStringLiteral("item %1").arg(index + 1)) {}

    std::optional<AppcastItem> Read();

private:
    // A value carried either as an attribute of the enclosure or as an element of the item.
    QString Value(const char* localName) const {
        // The enclosure's attribute wins over the item's element. With no full enclosure,
        // pEnclosure is null and its attribute reads empty, so the element is used.
        const QString fromEnclosure = Trimmed(OurAttribute(pEnclosure, localName).value());
        return fromEnclosure.isEmpty() ? Trimmed(OurChild(pItem, localName).text().get())
                                       : fromEnclosure;
    }
    // Each note reads like "item 3: ...", naming the item's position in the feed.
    void Ignore(const QString& what) { pIgnored << pName + QStringLiteral(": ") + what; }
    // A value that must read as a build or system version, else it is dropped with a reason.
    QString Version(const QString& value, const char* what);
    QString WebLink(const QString& value, const char* what);
    pugi::xml_node FullEnclosure() const;
    void ReadVersions(AppcastItem& item);
    void ReadConditions(AppcastItem& item);
    void ReadRollout(AppcastItem& item);
    void ReadEnclosure(AppcastItem& item);

    pugi::xml_node pItem;
    // Null until Read picks the full enclosure; every reader method that uses it runs after that.
    pugi::xml_node pEnclosure;
    QUrl pFeed;
    QStringList& pIgnored;
    QString pName;
};

// One to 64 characters, digits and single inner dots only. "1.2.10" passes; "1..2", ".1", "1." and
// "1.2b" fail.
bool IsVersion(const QString& value) {
    if (value.isEmpty() || value.size() > 64) {
        return false;
    }
    return std::all_of(value.begin(), value.end(),
                       [](QChar c) { return c.isDigit() || c == u'.'; }) &&
           !value.startsWith(u'.') && !value.endsWith(u'.') &&
           !value.contains(QStringLiteral(".."));
}

QString ItemReader::Version(const QString& value, const char* what) {
    // An empty value passes unreported, because a missing value is no error. A bad one is noted,
    // cut to 80 characters, and becomes empty, so the field reads as absent.
    if (value.isEmpty() || IsVersion(value)) {
        return value;
    }
    Ignore(QStringLiteral("%1 \"%2\" is not a version").arg(QLatin1String(what), value.left(80)));
    return {};
}

QString ItemReader::WebLink(const QString& value, const char* what) {
    if (value.isEmpty()) {
        return value;
    }
    const QUrl url = pFeed.resolved(QUrl(value.left(kLongestValue)));
    if (url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https")) {
        return url.toString();
    }
    Ignore(
        QStringLiteral("%1 \"%2\" is not a web address").arg(QLatin1String(what), value.left(80)));
    return {};
}

// The full update: the first enclosure of the item itself that is not a delta. Deltas belong
// inside <sparkle:deltas>, and an enclosure made from an older build is never the whole update.
pugi::xml_node ItemReader::FullEnclosure() const {
    // children("enclosure") matches only the unprefixed name. A null node comes back when every
    // enclosure is a delta or there is none.
    for (const pugi::xml_node& enclosure : pItem.children("enclosure")) {
        if (!OurAttribute(enclosure, "deltaFrom")) {
            return enclosure;
        }
    }
    return {};
}

void ItemReader::ReadVersions(AppcastItem& item) {
    // The build number is read first because shortVersion falls back to it. When both are empty,
    // Read leaves the item out anyway.
    item.version = Version(Value("version"), "version");
    // The shown version is free text; it is only cut to length, never checked.
    item.shortVersion = Value("shortVersionString").left(kLongestValue);
    if (item.shortVersion.isEmpty()) {
        item.shortVersion = item.version;
    }
    item.minimumSystemVersion = Version(Value("minimumSystemVersion"), "minimumSystemVersion");
    item.maximumSystemVersion = Version(Value("maximumSystemVersion"), "maximumSystemVersion");
    item.minimumAutoupdateVersion =
        Version(Value("minimumAutoupdateVersion"), "minimumAutoupdateVersion");
}

void ItemReader::ReadConditions(AppcastItem& item) {
    // The channel is not checked beyond trimming and length; empty means the default channel.
    item.channel = Trimmed(OurChild(pItem, "channel").text().get()).left(kLongestValue);
    // The element's presence alone makes the item critical. Its version attribute is optional, and
    // an empty criticalBelow makes it critical for every build.
    if (const pugi::xml_node critical = OurChild(pItem, "criticalUpdate")) {
        item.criticalUpdate = true;
        item.criticalBelow =
            Version(Trimmed(OurAttribute(critical, "version").value()), "criticalUpdate version");
    }
    if (const pugi::xml_node informational = OurChild(pItem, "informationalUpdate")) {
        item.informationalUpdate = true;
        // Only belowVersion children count. Invalid bounds are noted and skipped, so an item whose
        // bounds are all invalid ends with an empty list and is informational for every build.
        for (const pugi::xml_node& below : informational.children()) {
            const QString version = IsOurs(below, "belowVersion")
                                        ? Version(Trimmed(below.text().get()), "belowVersion")
                                        : QString();
            if (!version.isEmpty()) {
                item.informationalBelow << version;
            }
        }
    }
    // The item's page is the plain RSS link; the two release-notes links are in the updater's
    // namespace.
    item.link = WebLink(Trimmed(pItem.child("link").text().get()), "link");
    item.releaseNotesLink =
        WebLink(Trimmed(OurChild(pItem, "releaseNotesLink").text().get()), "releaseNotesLink");
    item.fullReleaseNotesLink = WebLink(
        Trimmed(OurChild(pItem, "fullReleaseNotesLink").text().get()), "fullReleaseNotesLink");
}

void ItemReader::ReadRollout(AppcastItem& item) {
    const QString published = Trimmed(pItem.child("pubDate").text().get()).left(kLongestValue);
    if (!published.isEmpty()) {
        item.published = PublicationDate(published);
        if (!item.published.isValid()) {
            Ignore(QStringLiteral("pubDate \"%1\" is not a date").arg(published.left(80)));
        }
    }
    // The interval must be whole seconds, from 1 up to 366 days (31622400). So "86400" is
    // accepted, while "1.5", "0" and "31708800" are noted and ignored.
    const QString interval = Trimmed(OurChild(pItem, "phasedRolloutInterval").text().get());
    if (interval.isEmpty()) {
        return;
    }
    bool isNumber = false;
    const qint64 seconds = interval.toLongLong(&isNumber);
    // Past a year each group would wait longer than any release lives.
    if (!isNumber || seconds <= 0 || seconds > 366LL * 24 * 3600) {
        Ignore(QStringLiteral("phasedRolloutInterval \"%1\" is not a number of seconds")
                   .arg(interval.left(80)));
    } else if (!item.published.isValid()) {
        Ignore(QStringLiteral("phasedRolloutInterval without a pubDate"));
    } else {
        item.phasedRolloutSeconds = seconds;
    }
}

void ItemReader::ReadEnclosure(AppcastItem& item) {
    // With no full enclosure every attribute here reads empty, so url stays empty and length stays
    // -1.
    const QString url = Trimmed(pEnclosure.attribute("url").value());
    if (!url.isEmpty()) {
        const QUrl resolved = pFeed.resolved(QUrl(url.left(kLongestValue)));
        if (resolved.isValid() && (resolved.scheme() == u"http" || resolved.scheme() == u"https")) {
            item.url = resolved.toString();
        } else {
            Ignore(QStringLiteral("enclosure url \"%1\" is not a web address").arg(url.left(80)));
        }
    }
    // A missing or zero length is a length the publisher did not give: the download's cap holds.
    const QString length = Trimmed(pEnclosure.attribute("length").value());
    bool isNumber = false;
    const qint64 bytes = length.toLongLong(&isNumber);
    // Missing or "0" gives -1 without a note. "-5" and "abc" also give -1, each with a note.
    item.length = isNumber && bytes > 0 ? bytes : -1;
    if (!length.isEmpty() && (!isNumber || bytes < 0)) {
        Ignore(QStringLiteral("enclosure length \"%1\" is not a size").arg(length.left(80)));
    }
    item.os = Trimmed(OurAttribute(pEnclosure, "os").value()).toLower();
    // Only an item with an enclosure gets the default system. One without keeps an empty os, which
    // RunsOn lets through on any system.
    if (item.os.isEmpty() && pEnclosure) {
        // The feed's form comes from the Mac, where an enclosure without a system is the Mac's.
        item.os = QStringLiteral("macos");
    }
    const QByteArray signature =
        Trimmed(OurAttribute(pEnclosure, "edSignature").value()).toLatin1();
    // Any invalid base64 aborts decoding to an empty array, which fails the 64-byte check below
    // when a signature was written.
    item.edSignature = QByteArray::fromBase64(signature, QByteArray::AbortOnBase64DecodingErrors);
    if (!signature.isEmpty() && item.edSignature.size() != 64) {
        Ignore(QStringLiteral("edSignature is not an Ed25519 signature"));
        item.edSignature.clear();
    }
}

std::optional<AppcastItem> ItemReader::Read() {
    // The enclosure is picked first, because Value and ReadEnclosure read from it.
    pEnclosure = FullEnclosure();
    AppcastItem item;
    ReadVersions(item);
    ReadConditions(item);
    ReadRollout(item);
    ReadEnclosure(item);
    // The description is kept as written: HTML, untrimmed.
    item.description = QString::fromUtf8(pItem.child("description").text().get());
    // Notes written by the readers above stay in the list even for an item dropped here.
    if (item.version.isEmpty()) {
        Ignore(QStringLiteral("no build number; left out"));
        return std::nullopt;
    }
    // An informational item needs no archive; any other item does.
    if (item.url.isEmpty() && !item.informationalUpdate) {
        Ignore(QStringLiteral("no archive to download; left out"));
        return std::nullopt;
    }
    return item;
}

// "1.10" gives the parts 1 and 10, each passed through Text::ToInt32.
QList<qint64> VersionParts(const QString& version) {
    QList<qint64> parts;
    for (const QString& part : version.split(u'.')) {
        parts << Text::ToInt32(part);
    }
    return parts;
}

bool Below(const QString& build, const QString& bound) {
    // Strictly below: a build equal to the bound is not below it.
    return Appcast::CompareVersions(build, bound) < 0;
}

// Whether the item's system and system-version bounds admit the installation.
bool RunsOn(const AppcastItem& item, const AppcastInstallation& installation) {
    // Only an item without an archive (news) names no system.
    if (!item.os.isEmpty() && !Text::Same(item.os, installation.os)) {
        return false;
    }
    // Both bounds are inclusive, and missing parts count as zero. A system "14.0" with a maximum
    // of "14" still passes.
    if (!item.minimumSystemVersion.isEmpty() &&
        Below(installation.systemVersion, item.minimumSystemVersion)) {
        return false;
    }
    return item.maximumSystemVersion.isEmpty() ||
           Appcast::CompareVersions(installation.systemVersion, item.maximumSystemVersion) <= 0;
}

// A phased rollout reaches group N once N intervals have passed since the item was published; a
// critical update reaches everyone at once.
bool RolloutReached(const AppcastItem& item, const AppcastInstallation& installation) {
    // No interval, no group, or an update critical for this build: nothing holds the item back.
    if (item.phasedRolloutSeconds <= 0 || installation.rolloutGroup < 0 ||
        item.IsCriticalFor(installation.currentBuild)) {
        return true;
    }
    // With an interval of 86400 and group 3, the wait is 259200 seconds, three days after
    // publication. Group 0 waits nothing, unless pubDate lies in the future.
    const qint64 wait = item.phasedRolloutSeconds * installation.rolloutGroup;
    return item.published.secsTo(installation.now) >= wait;
}

bool IsOffered(const AppcastItem& item, const AppcastInstallation& installation) {
    // Only builds strictly newer than the running one are offered.
    if (Appcast::CompareVersions(item.version, installation.currentBuild) <= 0 ||
        !RunsOn(item, installation)) {
        return false;
    }
    // An item with no channel reaches every installation; a named channel reaches only those that
    // opted in.
    if (!item.channel.isEmpty() && !installation.channels.contains(item.channel)) {
        return false;
    }
    // An informational item for builds that are past its bounds is neither news nor an archive.
    if (item.url.isEmpty() && !item.IsInformationalFor(installation.currentBuild)) {
        return false;
    }
    return RolloutReached(item, installation);
}
} // namespace

bool AppcastItem::IsCriticalFor(const QString& build) const {
    // With criticalBelow "200", build "150" is critical and build "200" is not.
    return criticalUpdate && (criticalBelow.isEmpty() || Below(build, criticalBelow));
}

bool AppcastItem::IsInformationalFor(const QString& build) const {
    return informationalUpdate &&
           (informationalBelow.isEmpty() ||
            std::any_of(informationalBelow.begin(), informationalBelow.end(),
                        [&build](const QString& bound) { return Below(build, bound); }));
}

bool AppcastItem::NeedsManualInstallFor(const QString& build) const {
    // A build below minimumAutoupdateVersion has to install by hand; with no minimum set, no build
    // does.
    return !minimumAutoupdateVersion.isEmpty() && Below(build, minimumAutoupdateVersion);
}

std::optional<std::vector<AppcastItem>>
Appcast::Parse(const QByteArray& document, const QString& feedUrl, QStringList* ignored) {
    // Only the predefined entities and character references are read: a DOCTYPE is skipped with
    // its entities, which stay as they are written, so no entity grows the document.
    pugi::xml_document xml;
    if (!xml.load_buffer(document.constData(), static_cast<size_t>(document.size()))) {
        return std::nullopt;
    }
    // Nothing is returned unless the root is an unprefixed rss element holding a channel.
    const pugi::xml_node rss = xml.document_element();
    if (!IsPlain(rss, "rss") || !rss.child("channel")) {
        return std::nullopt;
    }
    QStringList notes;
    const QUrl feed(feedUrl);
    std::vector<AppcastItem> items;
    int index = 0;
    // Only the first channel is read; items keep their document order.
    for (const pugi::xml_node& node : rss.child("channel").children("item")) {
        // The cap is checked before reading, so exactly kMostItems items are read, and one more
        // item adds the note.
        if (index == kMostItems) {
            notes << QStringLiteral("more than %1 items; the rest are not read").arg(kMostItems);
            break;
        }
        // index also counts items that are left out, so every note names the item's position in
        // the feed.
        if (std::optional<AppcastItem> item = ItemReader(node, feed, index++, notes).Read()) {
            items.push_back(std::move(*item));
        }
    }
    // The notes are appended, so entries already in the caller's list stay.
    if (ignored) {
        *ignored << notes;
    }
    return items;
}

// The shorter list is padded with zeros: "1.2" equals "1.2.0", and "1.9" against "1.10" returns
// -1. The result is only ever -1, 0 or 1.
int Appcast::CompareVersions(const QString& a, const QString& b) {
    const QList<qint64> left = VersionParts(a);
    const QList<qint64> right = VersionParts(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 l = left.value(i, 0);
        const qint64 r = right.value(i, 0);
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    return 0;
}

// Every build other than macOS reports "linux".
QString Appcast::ThisOperatingSystem() {
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

std::optional<AppcastItem> Appcast::FindUpdate(const std::vector<AppcastItem>& items,
                                               const AppcastInstallation& installation) {
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        // Only a strictly greater build replaces the newest so far, so of two equal builds the
        // earlier in the list stays.
        if (IsOffered(item, installation) &&
            (!newest || CompareVersions(item.version, newest->version) > 0)) {
            newest = item;
        }
    }
    if (newest) {
        const QString& build = installation.currentBuild;
        newest->critical = newest->IsCriticalFor(build);
        newest->informational = newest->IsInformationalFor(build);
        // An informational item has nothing to install, so it is never marked for manual
        // installation.
        newest->manualInstall = !newest->informational && newest->NeedsManualInstallFor(build);
    }
    return newest;
}

// Channels stay empty, so only default-channel items qualify. The group stays -1, so no rollout
// holds any item back, and now is the current UTC time.
std::optional<AppcastItem> Appcast::FindUpdate(const std::vector<AppcastItem>& items,
                                               const QString& currentBuild, const QString& os,
                                               const QString& systemVersion) {
    AppcastInstallation installation;
    installation.currentBuild = currentBuild;
    installation.os = os;
    installation.systemVersion = systemVersion;
    return FindUpdate(items, installation);
}
