// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserSetting.h"
#include "platform/FileIdentity.h"
#include "platform/FileItem.h"
#include "removal/RemovalResult.h"
#include "removal/RemovalsFolder.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CAdwareRemovalAction;
class ProgressWindowHolder;
class RemovalContext;

// The removal run: the chosen findings prepare their removal and hand over their files, the
// browsers to quit are asked to, and everything moves into the Trash at once. The lines it writes
// to the scan log go through `log`; `stopLog` closes the log once the record of what is about to
// move is complete.
class RemovalRun {
public:
    using LogLine = std::function<void(const QString&)>;
    using StopLog = std::function<void()>;

    RemovalRun(RemovalContext& context, LogLine log, StopLog stopLog);

    // The whole run over `chosen`, in order: each finding's own removal, then the move. An error
    // that stops the run ends up in the result, never raised; the user has been told the rest.
    RemovalResult Run(const std::vector<std::shared_ptr<CAdwareRemovalAction>>& chosen);

    // Takes the file as it is now.
    void AppendFileToRemove(const FileItem& file);
    // Takes the file only as the item `seen` when the scan found it: should the path name another
    // file by the time of the move, it stays where it is.
    void AppendFileToRemove(const FileItem& file, const FileIdentity& seen);
    // The files handed over so far, in the order received.
    const std::vector<FileItem>& FilesToRemove() const { return pFileRemovalList; }
    bool PathIsInRemovalList(const QString& nativePath) const;
    // Takes one browser setting to reset after the browsers are closed (see SettingEditor).
    void AppendSettingToReset(const SettingSource& source, const QString& expected,
                              const QString& description);
    void Clear() {
        pFileRemovalList.clear();
        pFileRemovalIdentities.clear();
        pSettingsToReset.clear();
    }
    // Quits the affected browsers (with the user's leave; none when the scan looks at a disk of
    // another machine), then moves the listed files into the
    // removal folder in the Trash and tells the user what stayed.
    void RemoveFiles();
    // Whether the last RemoveFiles was declined at the browser question or the administrator
    // prompt.
    bool WasCancelled() const { return pCancelled; }
    // The removal folder in the Trash, with a trailing slash.
    QString Destination() const;
    // Moves one item into the removal folder at once, through the same checked folder as the
    // run's moves (a login item goes before the browsers are asked about); the next Run's result
    // tells where it went or why it stayed.
    RemovalsFolder::Outcome MoveNow(const QString& path, const FileIdentity& seen);
    // What tests put between the steps of the moves into the removal folder.
    void SetRemovalsFolderHooks(RemovalsFolder::Hooks hooks) { pHooks = std::move(hooks); }

    // The browsers whose extensions are being removed, by their names in Browsers::Table.
    bool IsRemovingExtensionOf(const QString& browser) const;
    void IsRemovingExtensionOf(const QString& browser, bool removing);
    // No browser's extension is being removed.
    void ClearBrowsers() { pRemovingExtensionsOf.clear(); }
    bool IsRemovingSafariExtension() const { return IsRemovingExtensionOf(kSafari); }
    void IsRemovingSafariExtension(bool removing) { IsRemovingExtensionOf(kSafari, removing); }
    bool IsRemovingChromeExtension() const { return IsRemovingExtensionOf(kChrome); }
    void IsRemovingChromeExtension(bool removing) { IsRemovingExtensionOf(kChrome, removing); }
    bool IsRemovingFirefoxExtension() const { return IsRemovingExtensionOf(kFirefox); }
    void IsRemovingFirefoxExtension(bool removing) { IsRemovingExtensionOf(kFirefox, removing); }

    static inline const QString kSafari = QStringLiteral("Safari");
    static inline const QString kChrome = QStringLiteral("Google Chrome");
    static inline const QString kFirefox = QStringLiteral("Firefox");

private:
    // Asks the running browsers whose extensions are removed to quit, after the user agreed;
    // false when the user declined.
    bool CloseBrowsers();
    // False, with a console line, when the home's browsers belong to a disk of another machine.
    bool BrowsersOfTheDiskRunHere() const;
    // The steps of RemoveFiles, each raising the message the user is to see when it fails.
    void StartRemovalProgress(ProgressWindowHolder& progress, const QString& place);
    // Only warns: whatever the check trips over, the move itself will tell.
    void WarnAboutAbnormalTrash(const FileItem& trash);
    // The removal folder in the Trash, made where missing and opened; not open when either is a
    // link or not the user's own.
    std::unique_ptr<RemovalsFolder> OpenRemovalFolder(const FileItem& trash);
    // The same, telling the user when it cannot be had.
    std::unique_ptr<RemovalsFolder> MakeRemovalFolder(ProgressWindowHolder& progress,
                                                      const FileItem& trash);
    // Moves each path through `folder`; gives those that need administrator rights (each with
    // what it was when handed over) for the script, and records why the others stayed.
    void MoveInProcess(RemovalsFolder& folder, const QStringList& paths,
                       const std::vector<FileIdentity>& handed, QStringList& forAdministrator,
                       std::vector<FileIdentity>& handedToAdministrator);
    // Splits the list into what goes to the script (with what each was when handed over) and
    // what stays, logging each path that goes.
    void CollectFilesToMove(ProgressWindowHolder& progress, const QString& place,
                            QStringList& paths, std::vector<FileIdentity>& handed,
                            QStringList& leftInPlace);
    // Adds what did not move to `leftInPlace` and tells the user; gives how many items moved.
    qsizetype ReportItemsLeftInPlace(const QStringList& paths,
                                     const std::vector<FileIdentity>& handed,
                                     QStringList& leftInPlace);
    // Resets the settings handed over, each after its file is copied into the removal folder;
    // what could not be reset joins `leftInPlace`.
    void ResetSettings(const QString& destination, QStringList& leftInPlace);
    // What the script's answer means to the user.
    void AnswerRemovalResult(const QString& result, const QStringList& leftInPlace,
                             qsizetype moved);

    RemovalContext& pContext;
    LogLine pLog;
    StopLog pStopLog;
    std::vector<FileItem> pFileRemovalList;
    // What each entry of the list was when it was handed over, entry by entry.
    std::vector<FileIdentity> pFileRemovalIdentities;
    QStringList pRemovingExtensionsOf;
    bool pCancelled = false;
    // Items the last RemoveFiles would not move, and why.
    std::map<QString, QString> pRefusals;
    // Where the last RemoveFiles moved each item it moved itself.
    std::map<QString, QString> pMovedTo;
    // What MoveNow did since the run began, in order.
    std::vector<std::pair<QString, RemovalsFolder::Outcome>> pMovedAtOnce;
    RemovalsFolder::Hooks pHooks;
    struct SettingToReset {
        SettingSource source;
        QString expected;
        QString description;
    };
    std::vector<SettingToReset> pSettingsToReset;
    // What the last RemoveFiles reset.
    std::vector<RemovalResult::Reset> pReset;
    // Adds to `result` each of `settings` that the last RemoveFiles did not reset, and why.
    void AddSettingsNotReset(const std::vector<SettingToReset>& settings,
                             RemovalResult& result) const;
    // Adds to `result` what MoveNow did during the run.
    void AddMovedAtOnce(RemovalResult& result) const;
};
