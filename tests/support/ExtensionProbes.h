// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QtPrinters.h"

// Test subclasses that open the protected side of the extension classes, and a recorder of the
// tools the extensions run.

#include "TestHome.h"
#include "extensions/CChromeExtension.h"
#include "extensions/CFirefoxExtension.h"
#include "extensions/CSafariExtension.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <ostream>

template <class Extension> class Probe : public Extension {
public:
    using Extension::ContentsMatchPattern;
    using Extension::Extension;
    using Extension::NameMatchesPattern;
    using Extension::pName;
    using Extension::pUnpacked;
    // Whether the packed file was read and held an archive.
    bool Unpacked() const { return this->pUnpacked && this->pUnpacked->readable; }
};

using SafariProbe = Probe<CSafariExtension>;
using ChromeProbe = Probe<CChromeExtension>;
using FirefoxProbe = Probe<CFirefoxExtension>;

// Puts recording wrappers of real tools first on PATH: each call appends the tool's name to a log
// and then runs the real tool with the same arguments.
class ToolRecorder {
public:
    explicit ToolRecorder(TestHome& home)
        : pLog(home.PathOf(QStringLiteral("../tool-calls.log"))),
          pTools(home.PathOf(QStringLiteral("../fake-tools"))) {}

    // Records `name`, then runs `realCommand` (default: the real tool of that name).
    void Record(const QString& name, const QString& realCommand = QString()) {
        const QString real =
            realCommand.isEmpty() ? QStandardPaths::findExecutable(name) : realCommand;
        pTools.AddTool(name,
                       QStringLiteral("echo %1 >> '%2'\nexec %3 \"$@\"").arg(name, pLog, real));
    }
    // Adds a tool that only records its call and exits with `exitCode`.
    void Fake(const QString& name, int exitCode) {
        pTools.AddTool(
            name,
            QStringLiteral("echo %1 >> '%2'\nexit %3").arg(name, pLog, QString::number(exitCode)));
    }
    QStringList Calls() const {
        QFile file(pLog);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    int Count(const QString& name) const { return static_cast<int>(Calls().count(name)); }
    void Clear() const { QFile::remove(pLog); }

private:
    QString pLog;
    FakeToolsOnPath pTools;
};
