// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

// The folders the program knows by role. Built once at start-up and passed down, so that tests and
// the command line's --home can lay the whole system over a folder of their own.
struct SpecialFolders {
    FileItem home;         // the user's home folder
    FileItem userLibrary;  // home/Library
    FileItem appData;      // home/Library/Application Support
    FileItem localLibrary; // /Library, the machine's Library
    FileItem system;       // /System
    FileItem applications; // /Applications
    // The root of the machine's disk, "/", or the root of a Mac disk mounted elsewhere
    // (--system-root): absolute paths of the signatures name places below it.
    FileItem systemRoot;
    FileItem trash;        // home/.Trash
    FileItem resources;    // the bundle's Resources folder
    FileItem executable;   // the running executable
    // The run only reads the home (a report, say): nothing is made or written in it, so the
    // application's folder is never made.
    bool readOnly = false;

    // The application's own folder in appData (signatures, scan log, home lock, donation marker),
    // created when missing. Used only when it and every folder from the home down to it is a real
    // folder (no link) of the user in use; otherwise the private temporary folder of this run
    // (PrivateFolder), with a console line saying why. Nil when neither can be had. When
    // `readOnly`, a missing folder is not made: its path is given, with nothing in it.
    FileItem ApplicationFolder() const;
    // Names the application's folder in Application Support.
    static QString ApplicationIdentifier();

    // Whether the home is the home of the person running the program (then their own settings,
    // such as XDG_CONFIG_HOME, say where their files are; another home's files are where that
    // home's defaults put them).
    bool IsOwnHome() const;
    // The folder of the home's desktop settings: $XDG_CONFIG_HOME for the person's own home when
    // it names an absolute folder, else the home's ".config".
    FileItem ConfigHome() const;

    // The item that the absolute path `path` of the system names: the path itself on the
    // machine's own disk, the same path below the root of a disk mounted elsewhere.
    FileItem OnSystem(const QString& path) const;
    // A folder of the machine's own settings and programs (such as "/etc/chromium/policies" or
    // "/usr/share/mozilla/extensions"): the same path beside `system`, that is below the system
    // root, or in the stand-in machine of a home built with Build.
    FileItem MachineFolder(const QString& absolutePath) const;
    // Whether the machine's folders lie below a root other than "/".
    bool HasOtherSystemRoot() const;
    // These folders with the machine's own (the local Library, System, Applications and the root)
    // read below `root` instead: a Mac disk mounted on another machine. An empty root keeps them.
    SpecialFolders WithSystemRoot(const QString& root) const;

    // The folders of the user's home (or of `home` when given), with the Resources folder that lies
    // beside the folder of the running executable, on the machine's disk or below `systemRoot`.
    static SpecialFolders ForHome(const QString& home = QString(),
                                  const QString& systemRoot = QString());
    // The same over `home`, with an explicit Resources folder and machine folders (for tests). The
    // Applications folder lies beside `system`; absolute paths stay on the machine's own disk.
    static SpecialFolders Build(const QString& home, const QString& resources,
                                const QString& localLibrary = QStringLiteral("/Library"),
                                const QString& system = QStringLiteral("/System"));
    // The folders Build gives, for a run that only reads the home: `readOnly`, and nothing made.
    static SpecialFolders BuildToRead(const QString& home, const QString& resources);
    // The Resources folder beside the folder of the running executable.
    static QString ResourcesBesideProgram();
};
