#include "app/NetworkAccess.h"

#include "platform/AppVersion.h"

// Placeholder until the network issue lands: no network.
bool NetworkAccess::HasNetworkConnection() {
    return false;
}

QByteArray NetworkAccess::GetDataViaSynchronousHTTP(const QString&) {
    return {};
}

QString NetworkAccess::HTTPUserAgent() {
    return QStringLiteral("Purgewell/") + AppVersion::Short();
}
