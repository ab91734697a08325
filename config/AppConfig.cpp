// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/AppConfig.h"

#include "BuildConfig.h"
#include "platform/SpecialFolders.h"

#include <QUrl>

namespace {
// A variable that is set but empty counts as unset, so the value from the build's settings is
// used.
QString Setting(const char* environmentName, const char* builtIn) {
    const QString value = qEnvironmentVariable(environmentName);
    return value.isEmpty() ? QString::fromUtf8(builtIn) : value;
}
} // namespace

QString AppConfig::ApplicationIdentifier() {
    return SpecialFolders::ApplicationIdentifier();
}

QString AppConfig::ServerURL() {
    QString url = Setting("PURGEWELL_SERVER_URL", PURGEWELL_DEFAULT_SERVER_URL);
    while (url.endsWith(u'/')) {
        url.chop(1);
    }
    return url;
}

QString AppConfig::ServerHostName() {
    return QUrl(ServerURL()).host();
}

QString AppConfig::MakerHostName() {
    return Setting("PURGEWELL_MAKER_HOST", PURGEWELL_DEFAULT_MAKER_HOST);
}

QString AppConfig::MakerSiteURL() {
    // The maker setting is a bare host name; the scheme and trailing slash are added here.
    return QStringLiteral("https://") + MakerHostName() + u'/';
}

QString AppConfig::ProductSiteURL() {
    return ServerURL() + u'/';
}

QString AppConfig::SupportEmail() {
    return QStringLiteral(PURGEWELL_DEFAULT_SUPPORT_EMAIL);
}

QString AppConfig::ServerPageURL(const QString& path) {
    return ServerURL() + path;
}
