// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareRemovalAction.h"

#include "removal/RemovalContext.h"

CAdwareRemovalAction::CAdwareRemovalAction(RemovalContext& context, const QString& adwareName)
    : pContext(context), pAdwareName(adwareName) {}

void CAdwareRemovalAction::RemoveFile(const FileItem& file) {
    pContext.AppendFileToRemove(file);
}

void CAdwareRemovalAction::RemoveFile(const FileItem& file, const FileIdentity& seen) {
    pContext.AppendFileToRemove(file, seen);
}
