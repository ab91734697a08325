// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QString>
#include <QStringList>

// The eight helper scripts of the Resources folder. Each runs synchronously with its arguments as
// an argument vector (never through a command line); its result is its standard output less the
// final line break. A missing script or a non-zero exit raises a RuntimeException.
class HelperScripts {
public:
    // `resources` holds the scripts; `home` is the home folder in use, which the scripts act on.
    HelperScripts(const FileItem& resources, const FileItem& home);
    virtual ~HelperScripts() = default;

    virtual QString GetLoginItems();
    virtual QString GetRootCronTasks();
    virtual QString GetSystemVersion();
    // Moves every listed item (native paths, each its own argument of the script) into
    // `destination` (a folder path ending in "/"). Empty on success; an error text otherwise,
    // holding "-128" when the user dismissed the authentication prompt.
    virtual QString RemoveFiles(const QStringList& paths, const QString& destination);
    // Removes a login item through System Events (macOS only: elsewhere the removal moves the
    // autostart entries itself). Empty on success, else an error text.
    virtual QString RemoveLoginItem(const QString& name);
    // Asks the processes named `applicationName` to quit. For the browsers of Browsers::Table
    // only, whose names the program itself holds: an application found on the disk is asked
    // through Processes (by where its executables lie), never by a name the disk gave.
    virtual void QuitApp(const QString& applicationName);
    virtual void RestartComputer();
    virtual void SendEmailToMe(const QString& subject, const QString& body);

protected:
    // Runs Resources/scripts/<scriptName>.sh through /bin/sh, with no terminal and within the
    // command time-out (the longer prompt time-out when `mayWaitForUser`: an administrator
    // prompt, a mail application). The scripts learn the home in use from PURGEWELL_HOME and the
    // support address from PURGEWELL_SUPPORT_EMAIL. Raises a RuntimeException whose message is the
    // script's error output (or what went wrong), two line breaks and the script's file name; its
    // number is the exit code, 127 for a missing script, -1 for one ended by the time-out.
    QString Run(const QString& scriptName, const QStringList& arguments,
                bool mayWaitForUser = false);

    FileItem pResources;
    FileItem pHome;
};
