// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/NetworkAccess.h"

#include "config/AppConfig.h"
#include "logging/RuntimeException.h"
#include "platform/AppVersion.h"
#include "platform/Console.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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

// Qt turns an HTTP status other than success (404, 500, ...) into a reply error in its "content"
// and "server" ranges; those are told by their status instead.
bool IsStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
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

namespace {
// What one request brought back.
struct Answer {
    QByteArray body;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool tooLarge = false;
    QByteArray location; // of a redirect
};

bool IsRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One GET of `url`, without following redirects, within `deadline`. The body is taken out as it
// arrives and Qt stops reading from the connection while a little is waiting, so memory stays
// bounded by the cap whatever the server sends.
Answer Fetch(QNetworkAccessManager& manager, const QUrl& url, qint64 maxBytes,
             const QDeadlineTimer& deadline) {
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", NetworkAccess::HTTPUserAgent().toUtf8());
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    reply->setReadBufferSize(64 * 1024);

    Answer answer;
    bool timedOut = false;
    const auto take = [&] {
        if (answer.tooLarge || !reply->isOpen()) {
            return;
        }
        answer.body +=
            reply->read(qMin(reply->bytesAvailable(), maxBytes + 1 - answer.body.size()));
        if (answer.body.size() > maxBytes) {
            answer.tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes) {
            answer.tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, take);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        timer.start(std::chrono::milliseconds(deadline.remainingTime()));
        // The download blocks the user: paint events are served, clicks and keys are not.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();
    take();

    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.location = reply->rawHeader("Location");
    answer.error = timedOut                          ? QNetworkReply::OperationCanceledError
                   : IsCutShort(*reply, answer.body) ? QNetworkReply::RemoteHostClosedError
                                                     : reply->error();
    if (timedOut && answer.body.isEmpty()) {
        // Nothing came before the time-out: the same as no answer at all.
        answer.status = 0;
    }
    return answer;
}
} // namespace

QByteArray NetworkAccess::GetDataViaSynchronousHTTP(const QString& url, qint64 maxBytes) {
    try {
        // The download runs its own event loop, which needs the application object.
        if (!QCoreApplication::instance()) {
            Console::Write(QStringLiteral("Error creating HTTPSocket in ") + kDownloadPlace);
            return {};
        }
        QNetworkAccessManager manager;
        // Redirects are followed here, one by one, so that each can be judged.
        manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        QUrl current(url);
        if (IsLoopbackHost(current.host())) {
            manager.setProxy(QNetworkProxy::NoProxy);
        }
        const QDeadlineTimer deadline(pTimeoutMilliseconds);

        Answer answer;
        for (int redirects = 0;; ++redirects) {
            answer = Fetch(manager, current, maxBytes, deadline);
            if (answer.tooLarge || !IsRedirectStatus(answer.status) || answer.location.isEmpty()) {
                break;
            }
            const QUrl next = current.resolved(QUrl::fromEncoded(answer.location));
            if (!IsAllowedRedirect(current, next)) {
                Console::Write(QStringLiteral("Refused redirect from %1 to %2 in %3")
                                   .arg(current.toString(), next.toString(), kDownloadPlace));
                return {};
            }
            if (redirects == kMaxRedirects) {
                Console::Write(
                    QStringLiteral("Got more than %1 redirects while trying to load page "
                                   "at %2 in %3")
                        .arg(QString::number(kMaxRedirects), url, kDownloadPlace));
                return {};
            }
            if (IsLoopbackHost(next.host()) != IsLoopbackHost(current.host())) {
                manager.setProxy(IsLoopbackHost(next.host()) ? QNetworkProxy::NoProxy
                                                             : QNetworkProxy::DefaultProxy);
            }
            current = next;
        }

        if (answer.tooLarge) {
            Console::Write(QStringLiteral("Got more than %1 bytes while trying to load page at %2 "
                                          "in %3")
                               .arg(QString::number(maxBytes), url, kDownloadPlace));
            return {};
        }
        // Only a 200 answer carries the file: an error page or a redirect's own body is never
        // content, however much it looks like a version number. The console line then names the
        // status itself.
        const bool answered = answer.error == QNetworkReply::NoError || IsStatusError(answer.error);
        if (answered && answer.status != 0 && answer.status != 200) {
            Console::Write(QStringLiteral("Got error (%1) while trying to load page at %2 in %3")
                               .arg(QString::number(answer.status), url, kDownloadPlace));
            return {};
        }
        if (answer.body.isEmpty()) {
            Console::Write(QStringLiteral("No data received from ") + url + QStringLiteral(" by ") +
                           kDownloadPlace);
            return {};
        }
        if (answer.error != QNetworkReply::NoError || answer.status != 200) {
            Console::Write(
                QStringLiteral("Got error (%1) while trying to load page at %2 in %3")
                    .arg(QString::number(static_cast<int>(answer.error)), url, kDownloadPlace));
            return {};
        }
        return answer.body;
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::Type(error) + QStringLiteral(" raised in ") +
                       kDownloadPlace +
                       QStringLiteral(" : (%1) %2")
                           .arg(QString::number(RuntimeExceptionExtensions::Number(error)),
                                RuntimeExceptionExtensions::Message(error)));
        return {};
    }
}

QString NetworkAccess::HTTPUserAgent() {
    return QStringLiteral("Purgewell/") + AppVersion::Short();
}

bool NetworkAccess::IsAllowedRedirect(const QUrl& from, const QUrl& to) {
    if (to.host().compare(from.host(), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QString fromScheme = from.scheme().toLower();
    const QString toScheme = to.scheme().toLower();
    return (fromScheme == toScheme && (toScheme == u"http" || toScheme == u"https")) ||
           (fromScheme == u"http" && toScheme == u"https");
}
