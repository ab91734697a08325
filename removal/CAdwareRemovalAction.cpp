// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareRemovalAction.h"

#include "platform/Console.h"
#include "platform/Processes.h"
#include "platform/RealLocation.h"
#include "platform/Text.h"
#include "removal/RemovalContext.h"

CAdwareRemovalAction::CAdwareRemovalAction(RemovalContext& context, const QString& adwareName)
    : pContext(context), pAdwareName(adwareName) {}

void CAdwareRemovalAction::RemoveFile(const FileItem& file) {
    pContext.AppendFileToRemove(file);
}

void CAdwareRemovalAction::RemoveFile(const FileItem& file, const FileIdentity& seen) {
    pContext.AppendFileToRemove(file, seen);
}

void CAdwareRemovalAction::QuitApplication(const FileItem& application, const FileIdentity& seen) {
    if (!application) {
        return;
    }
    const SpecialFolders& folders = pContext.Folders();
    if (folders.HasOtherSystemRoot()) {
        Console::Write(QStringLiteral("%1 is not asked to quit: it lies on the disk at %2, whose "
                                      "programs do not run on this machine")
                           .arg(Text::EscapeControls(application.NativePath()),
                                Text::EscapeControls(folders.systemRoot.NativePath())));
        return;
    }
    // Another item put in its place since the scan is not the application that was found; and the
    // home, a folder above it or its Library holds every program of the user, never one.
    if (!seen.known || FileIdentity::Of(application.NativePath()) != seen ||
        RealLocation::IsProtectedFolder(folders, application.NativePath())) {
        return;
    }
    Processes::AskToQuit(application.NativePath());
}
