// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// The version an update's archive holds, read from inside it: its signature covers those bytes,
// while nothing signs the feed that announces it. Both readers take an open file descriptor, so
// that what is read is the very file whose signature was checked, and read only a few small
// entries, however large the archive.
namespace PackagedVersion {
// The `Version` field of a Debian package's control file (an `ar` archive holding
// `control.tar.*`); nothing when the file is not such a package or has no such field.
std::optional<QString> OfDebianPackage(int descriptor);

// The `CFBundleVersion` of the application bundle in a ZIP or tar archive
// (`Name.app/Contents/Info.plist`); nothing when there is none or it cannot be read. A disk image
// (.dmg) is not read here: it gives nothing, so such an update is refused until the Mac build
// reads its bundle from the mounted image.
std::optional<QString> OfBundleArchive(int descriptor);

// True for a version made only of numbers between dots ("1", "1.6.2"), the only form that
// compares unambiguously with the feed's numbers.
bool IsPlainVersion(const QString& version);
} // namespace PackagedVersion
