// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/CBrowserExtension.h"
#include "platform/FileIdentity.h"

// One Safari app extension: an ".appex" bundle in the "Contents/PlugIns" folder of an
// application, which Safari runs. Its contents are the bundle's folder, searched in place. The
// application is the extension's carrier: removing the extension moves the application.
class CSafariAppExtension : public CBrowserExtension {
public:
    // `appex` is the bundle's folder, `application` the application that holds it.
    CSafariAppExtension(const FileItem& appex, const FileItem& application,
                        const SpecialFolders& folders);

    // The bundle's CFBundleDisplayName, else its CFBundleName (from Contents/Info.plist, in either
    // form); the bundle's folder name when neither can be read. Only a name read is cached.
    QString GetName() override;
    // The application that holds the extension, and what it was when the extension was listed.
    FileItem GetHostApplication() const { return pApplication; }
    FileIdentity GetHostApplicationIdentity() const { return pApplicationIdentity; }
    // The application's name as the system knows it when asked to quit: its folder's name less
    // ".app".
    QString GetHostApplicationName() const;

protected:
    bool ContentsMatchPattern(const QString& pattern) override;

private:
    FileItem pApplication;
    FileIdentity pApplicationIdentity;
};
