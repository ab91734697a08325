#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileItem.h"

#include <QString>
#include <functional>
#include <vector>

class RemovalContext;

// The removal run: the list of files handed over by the chosen findings, the browsers to quit,
// and the one move into the Trash. The lines it writes to the scan log go through `log`; `stopLog`
// closes the log once the record of what is about to move is complete.
class RemovalRun {
public:
    using LogLine = std::function<void(const QString&)>;
    using StopLog = std::function<void()>;

    RemovalRun(RemovalContext& context, LogLine log, StopLog stopLog);

    // Takes the file as it is now.
    void AppendFileToRemove(const FileItem& file);
    // Takes the file only as the item `seen` when the scan found it: should the path name another
    // file by the time of the move, it stays where it is.
    void AppendFileToRemove(const FileItem& file, const FileIdentity& seen);
    // The files handed over so far, in the order received.
    const std::vector<FileItem>& FilesToRemove() const { return pFileRemovalList; }
    bool PathIsInRemovalList(const QString& nativePath) const;
    void Clear() {
        pFileRemovalList.clear();
        pFileRemovalIdentities.clear();
    }
    // Quits the affected browsers (with the user's leave), then moves the listed files into the
    // removal folder in the Trash and tells the user what stayed.
    void RemoveFiles();

    bool IsRemovingSafariExtension() const { return pRemovingSafariExtension; }
    void IsRemovingSafariExtension(bool removing) { pRemovingSafariExtension = removing; }
    bool IsRemovingChromeExtension() const { return pRemovingChromeExtension; }
    void IsRemovingChromeExtension(bool removing) { pRemovingChromeExtension = removing; }
    bool IsRemovingFirefoxExtension() const { return pRemovingFirefoxExtension; }
    void IsRemovingFirefoxExtension(bool removing) { pRemovingFirefoxExtension = removing; }

private:
    bool CloseBrowsers();

    RemovalContext& pContext;
    LogLine pLog;
    StopLog pStopLog;
    std::vector<FileItem> pFileRemovalList;
    // What each entry of the list was when it was handed over, entry by entry.
    std::vector<FileIdentity> pFileRemovalIdentities;
    bool pRemovingSafariExtension = false;
    bool pRemovingChromeExtension = false;
    bool pRemovingFirefoxExtension = false;
};
