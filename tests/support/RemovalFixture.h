// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QtPrinters.h"

#include "FakeUserInterface.h"
#include "ScannerHarness.h"
#include "TestHome.h"
#include "logging/RuntimeException.h"
#include "removal/RemovalPlan.h"
#include "removal/RemovalRun.h"
#include "removal/RemovalsFolder.h"
#include "scanner/CAdwareScanner.h"
#include "scripts/HelperScripts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Helper scripts that record what they are asked and answer fixed texts, for the branches that
// the real scripts reach only through a person at a prompt.
class RecordingScripts : public HelperScripts {
public:
    RecordingScripts() : HelperScripts(FileItem(), FileItem()) {}

    // On success the items move as the real script would move them, unless told to stay.
    QString RemoveFiles(const QStringList& paths, const QString& destination) override {
        removeFilesCalls.push_back({paths, destination});
        if (removeFilesError) {
            throw RuntimeException(5, QStringLiteral("the script could not be run"));
        }
        if (removeFilesResult.isEmpty() && !leaveItemsInPlace) {
            for (const QString& path : paths) {
                // A name taken in the removal folder gets a number, as the real script does.
                const QByteArray name = QFile::encodeName(FileItem(path).Name());
                QString target = destination + FileItem(path).Name();
                for (int n = 2; QFileInfo::exists(target); ++n) {
                    target = destination + QFile::decodeName(RemovalsFolder::Candidate(name, n));
                }
                QDir().rename(path, target);
            }
        }
        return removeFilesResult;
    }
    QString RemoveLoginItem(const QString& name) override {
        removedLoginItems << name;
        if (removeLoginItemError) {
            throw RuntimeException(5, QStringLiteral("the script could not be run"));
        }
        return removeLoginItemResults.isEmpty() ? QString() : removeLoginItemResults.takeFirst();
    }
    void QuitApp(const QString& name) override {
        quitApps << name;
        if (onQuit) {
            onQuit(name);
        }
        if (quitError) {
            throw RuntimeException(5, QStringLiteral("the application did not answer"));
        }
    }

    std::vector<std::pair<QStringList, QString>> removeFilesCalls;
    QString removeFilesResult;
    bool leaveItemsInPlace = false;
    bool removeFilesError = false;
    QStringList removedLoginItems;
    QStringList removeLoginItemResults;
    bool removeLoginItemError = false;
    QStringList quitApps;
    std::function<void(const QString&)> onQuit;
    bool quitError = false;
};

// A scanner over a temporary home, driven through a scripted user interface, with a folder of
// fake tools first on PATH.
class RemovalFixture : public ::testing::Test {
protected:
    RemovalFixture() : tools(home.Path() + QStringLiteral("/tools")) {
        // Tools that are not faked per test: no browser runs, launchd knows nothing.
        tools.AddTool(QStringLiteral("ps"),
                      QStringLiteral("echo \"$*\" >> \"$(dirname \"$0\")/ps.calls\"\n"
                                     "cat \"$(dirname \"$0\")/processes\" 2>/dev/null"));
        tools.AddTool(
            QStringLiteral("osascript"),
            QStringLiteral("printf '%s\\n' \"$2\" >> \"$(dirname \"$0\")/osascript.calls\""));
        tools.AddTool(
            QStringLiteral("launchctl"),
            QStringLiteral("printf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/launchctl.calls\"\n"
                           "exit 1"));
    }

    CAdwareScanner& Scanner() {
        if (!pScanner) {
            SignatureStore::Settings settings;
            settings.offline = true;
            pStore = std::make_unique<SignatureStore>(home.folders, ui, nullptr, settings);
            pStore->LoadSignatures();
            pScanner = std::make_unique<CAdwareScanner>(home.folders, ui, *UsedScripts(), *pStore);
            ui.events.clear();
            ui.messages.clear();
            ui.questions.clear();
        }
        return *pScanner;
    }

    // The removal run, wired as the session wires it: its lines go into the scanner's log.
    RemovalRun& Removal() {
        if (!pRemoval) {
            pRemoval = RemovalRunLoggingInto(Scanner(), home.folders, ui, *UsedScripts());
        }
        return *pRemoval;
    }

    // The scripts the scanner runs: the recording ones unless a test gives real ones.
    virtual HelperScripts* UsedScripts() { return &scripts; }

    QString ToolsFile(const QString& name) const {
        return home.Path() + QStringLiteral("/tools/") + name;
    }
    QStringList ToolCalls(const QString& tool) const {
        QFile file(ToolsFile(tool + QStringLiteral(".calls")));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void SetRunningProcesses(const QByteArray& lines) {
        QFile file(ToolsFile(QStringLiteral("processes")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines);
    }
    // Every item is one the user may not move, so the run hands it to the script.
    void ItemsNeedAnAdministrator() {
        RemovalsFolder::Hooks hooks;
        hooks.userMayMove = [](const QString&) { return false; };
        Removal().SetRemovalsFolderHooks(hooks);
    }
    // What findings made now are made from.
    FindingContext Context() { return Scanner().FindingsContext(); }
    // One finding that moves each of `paths`, as each is now.
    static RemovalPlan MovePlan(const QStringList& paths) {
        RemovalPlan plan;
        plan.findings.push_back({QStringLiteral("items"), {}});
        for (const QString& path : paths) {
            plan.findings.back().steps.push_back(
                RemovalStep::Move(path, FileIdentity::Of(path)));
        }
        return plan;
    }
    // The run over that plan.
    RemovalResult MoveNow(const QStringList& paths) {
        return Removal().Execute(MovePlan(paths));
    }
    QString RemovalFolder() const {
        return home.folders.trash.NativePath() + QStringLiteral("/Purgewell Removals");
    }

    TestHome home;
    FakeToolsOnPath tools;
    FakeUserInterface ui;
    RecordingScripts scripts;

private:
    std::unique_ptr<SignatureStore> pStore;
    std::unique_ptr<CAdwareScanner> pScanner;
    std::unique_ptr<RemovalRun> pRemoval;
};
