#include "app/NetworkAccess.h"

#include "app/AppConfig.h"
#include "logging/RuntimeException.h"
#include "platform/AppVersion.h"
#include "platform/Console.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {
const QString kDownloadPlace = QStringLiteral("App.GetDataViaSynchronousHTTP");

// Qt turns an HTTP error status (404, 500, ...) into a reply error in its "content" and "server"
// ranges. Those are answers of the server, and their body is returned like any other; only
// failures of the connection or the transfer itself count as errors.
bool IsTransferError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    const bool answeredStatus = (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
    return error != QNetworkReply::NoError && !answeredStatus;
}

// A connection closed before the announced length arrived. Qt does not always report it as an
// error, and a truncated body must never pass for the whole file. A compressed body is announced
// by its compressed length, so only a body sent as it is can be measured.
bool IsCutShort(const QNetworkReply& reply, const QByteArray& body) {
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!announced.isValid() || !(encoding.isEmpty() || encoding == "identity")) {
        return false;
    }
    return body.size() < announced.toLongLong();
}

bool IsLoopbackHost(const QString& host) {
    const QHostAddress address(host);
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}
} // namespace

bool NetworkAccess::HasNetworkConnection() {
    try {
        if (!NetworkIsUp()) {
            return false;
        }
        return !ResolveHostName(AppConfig::MakerHostName()).isEmpty();
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("App.HasNetworkConnection")));
        return false;
    }
}

bool NetworkAccess::NetworkIsUp() {
    // The system's network information is loaded once per process and kept by Qt; where no
    // backend can load (no network manager on this machine), nothing is known and the name
    // look-up alone decides.
    static const bool backendLoaded = QNetworkInformation::loadDefaultBackend();
    if (!backendLoaded || !QNetworkInformation::instance()) {
        return true;
    }
    return QNetworkInformation::instance()->reachability() !=
           QNetworkInformation::Reachability::Disconnected;
}

QString NetworkAccess::ResolveHostName(const QString& hostName) {
    const QHostInfo info = QHostInfo::fromName(hostName);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        return {};
    }
    return info.addresses().constFirst().toString();
}

QByteArray NetworkAccess::GetDataViaSynchronousHTTP(const QString& url) {
    try {
        // The download runs its own event loop, which needs the application object.
        if (!QCoreApplication::instance()) {
            Console::Write(QStringLiteral("Error creating HTTPSocket in ") + kDownloadPlace);
            return {};
        }
        QNetworkAccessManager manager;
        // A redirect is not followed: the body is what this URL answers, and a signature server
        // cannot send the application elsewhere.
        manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        const QUrl target(url);
        if (IsLoopbackHost(target.host())) {
            manager.setProxy(QNetworkProxy::NoProxy);
        }

        QNetworkRequest request(target);
        request.setRawHeader("User-Agent", HTTPUserAgent().toUtf8());

        const std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) {
            timer.start(pTimeoutMilliseconds);
            // The download blocks the user: paint events are served, clicks and keys are not.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        timer.stop();

        // An aborted reply is closed and has nothing left to read.
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        if (body.isEmpty()) {
            Console::Write(QStringLiteral("No data received from ") + url + QStringLiteral(" by ") +
                           kDownloadPlace);
            return {};
        }
        const QNetworkReply::NetworkError error =
            IsCutShort(*reply, body) ? QNetworkReply::RemoteHostClosedError : reply->error();
        if (IsTransferError(error)) {
            Console::Write(QStringLiteral("Got error (%1) while trying to load page at %2 in %3")
                               .arg(static_cast<int>(error))
                               .arg(url, kDownloadPlace));
            return {};
        }
        return body;
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::Type(error) + QStringLiteral(" raised in ") +
                       kDownloadPlace +
                       QStringLiteral(" : (%1) %2")
                           .arg(RuntimeExceptionExtensions::Number(error))
                           .arg(RuntimeExceptionExtensions::Message(error)));
        return {};
    }
}

QString NetworkAccess::HTTPUserAgent() {
    return QStringLiteral("Purgewell/") + AppVersion::Short();
}
