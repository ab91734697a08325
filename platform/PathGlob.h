// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Paths with wildcards, such as "Library/LaunchAgents/com.*.plist": adware that varies its file
// names is found by the parts it keeps.
//
// A pattern is a relative path of '/'-separated components. A component may hold '*' (any run of
// characters), '?' (one character) and "[...]" (one of a class: "[abc]", "[a-z]", "[!a]" and
// "[^a]" for any other); a '[' that never closes is an ordinary character. A component matches
// the names of one folder only, never across a '/', and without regard to letter case, as the
// program compares names everywhere. '*' and '?' match a leading dot too, since adware hides its
// files that way; "." and ".." are never names. A component without wildcards is looked up as
// spelled, without listing its folder (as a path without wildcards is).
//
// Only the folders the pattern names are read, and a symbolic link is never followed on the way
// down: a link matches only as the last component, and is then the item itself, never its target.
namespace PathGlob {

constexpr int kDefaultLimit = 1000;

// Whether the pattern holds a wildcard: '*', '?' or a complete "[...]" class.
bool HasWildcards(const QString& pattern);

// Whether `name` matches the one-component pattern `component`, without regard to case.
bool MatchesName(const QString& component, const QString& name);

// What one scan has read of its folders, so that several patterns over the same folder list it
// once. A listing stays as it was first read for the life of the cache. Callers only make one and
// pass it to Expand; the rest is for Expand itself.
class FolderCache {
public:
    struct Entry {
        QString name;
        QByteArray bytes;      // the name as the disk holds it
        bool decodable = true; // the name names the item again when encoded (valid UTF-8)
        bool isFolder = false; // a real folder, never a link to one
    };
    struct Listing {
        QList<Entry> entries; // sorted as FileItem sorts a listing
        int error = 0;        // errno when the folder could not be read (whole or in part)
    };
    struct Status {
        bool exists = false;
        bool isFolder = false; // a real folder, never a link to one
        int error = 0;         // errno of lstat
    };

    // The folder's items. `followLink`: the folder itself may be a link (a base folder the
    // caller chose); any other folder must be a real one. The answer holds until the next call.
    const Listing& ListingOf(const QString& folder, bool followLink);
    // What lstat says of the item. The answer holds until the next call.
    const Status& StatusOf(const QString& path);

private:
    QHash<QString, Listing> pListings;
    QHash<QString, Status> pStatuses;
};

struct Expansion {
    // Native paths of the items named, below the base, in the order a walk through sorted
    // listings meets them; at most the limit.
    QStringList paths;
    // More items matched than the limit allowed.
    bool truncated = false;
    // Folders on the way that could not be read (permissions): the pattern may name more there.
    QStringList unreadableFolders;
    // Matching items whose names are not valid UTF-8, their odd bytes written as \xNN: the
    // program's paths cannot name them, so they are passed over.
    QStringList undecodableNames;
};

// Every existing item that `relativePattern` names below `baseFolder` (the home, the system root,
// a Firefox profile). Past `limit` matches the expansion stops. A folder that cannot be read, a
// name that cannot be named and the limit each write a console line. A pattern with a ".."
// component names nothing. Listings and lstat answers come from `cache` when given.
Expansion Expand(const QString& baseFolder, const QString& relativePattern,
                 int limit = kDefaultLimit, FolderCache* cache = nullptr);

} // namespace PathGlob
