// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/CappedDownload.h"

#include "network/NetworkAccess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {
bool IsLoopbackHost(const QString& host) {
    const QHostAddress address(host);
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}

bool IsRedirectStatus(int status) {
    // Other 3xx answers, and any of these without a Location, fail later as answers other than
    // 200.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

void CappedDownload::Conclude(Result& result, const QString& url, QNetworkReply& reply,
                              bool timedOut, bool tooLarge, bool refused, qint64 announced) const {
    // Timeout is checked first because an abort also leaves an error on the reply, which would
    // otherwise hide the real cause.
    if (timedOut) {
        result.status = Status::TimedOut;
        result.error = QStringLiteral("no complete answer in time from ") + url;
    } else if (tooLarge) {
        result.status = Status::TooLarge;
        result.error =
            QStringLiteral("the answer of %1 is larger than %2 bytes").arg(url).arg(pMaximumBytes);
    } else if (refused) {
        // The error was already set where the refusal happened. For a redirect it is empty here,
        // and Get replaces the result.
        result.status = Status::Failed;
    } else if (reply.error() != QNetworkReply::NoError) {
        result.status = Status::Failed;
        result.error = reply.errorString();
    } else if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        result.status = Status::Failed;
        result.error = QStringLiteral("the server answered %1")
                           .arg(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    } else if (announced >= 0 && result.received != announced) {
        // A connection closed early is not always reported as an error.
        result.status = Status::Failed;
        // For example, an announced 1000 bytes with 600 received fails here even though the reply
        // reported no error.
        result.error = QStringLiteral("the transfer from %1 stopped after %2 of %3 bytes")
                           .arg(url)
                           .arg(result.received)
                           .arg(announced);
    } else {
        result.status = Status::Complete;
    }
}

CappedDownload::Result CappedDownload::Get(const QString& url, QIODevice& sink,
                                           const Progress& progress) const {
    Result result;
    // The event loop and network manager below need an application object.
    if (!QCoreApplication::instance()) {
        result.error = QStringLiteral("no application object to run the download");
        return result;
    }
    QUrl current(url);
    if (!current.isValid() || (current.scheme() != u"http" && current.scheme() != u"https")) {
        result.error = QStringLiteral("not a web address: ") + url;
        return result;
    }
    QNetworkAccessManager manager;
    // Redirects are followed here, one by one, so that each can be judged.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // One deadline covers the whole redirect chain, not each hop.
    const QDeadlineTimer deadline(pTotalMilliseconds);
    // A redirect arriving when redirects equals kMaxRedirects fails, so at most kMaxRedirects
    // redirects are followed.
    for (int redirects = 0;; ++redirects) {
        // The proxy is chosen for each hop, because a redirect can move between a loopback host
        // and a remote one.
        manager.setProxy(IsLoopbackHost(current.host()) ? QNetworkProxy::NoProxy
                                                        : QNetworkProxy::DefaultProxy);
        QUrl next;
        result = Fetch(manager, current, sink, progress, deadline, next);
        if (next.isEmpty()) {
            return result;
        }
        // From here on, every path that returns reports a failure; only a followed redirect
        // overwrites it by fetching again.
        result.status = Status::Failed;
        if (!NetworkAccess::IsAllowedRedirect(current, next)) {
            result.error = QStringLiteral("refused the redirect from %1 to %2")
                               .arg(current.toString(), next.toString());
            return result;
        }
        if (redirects == NetworkAccess::kMaxRedirects) {
            result.error = QStringLiteral("more than %1 redirects from %2")
                               .arg(NetworkAccess::kMaxRedirects)
                               .arg(url);
            return result;
        }
        current = next;
    }
}

CappedDownload::Result CappedDownload::Fetch(QNetworkAccessManager& manager, const QUrl& target,
                                             QIODevice& sink, const Progress& progress,
                                             const QDeadlineTimer& deadline, QUrl& next) const {
    Result result;
    QNetworkRequest request(target);
    request.setRawHeader("User-Agent", NetworkAccess::HTTPUserAgent().toUtf8());
    // The length is checked against the bytes as sent; a compressed body would hide it.
    request.setRawHeader("Accept-Encoding", "identity");

    // The reply is owned here and dies when Fetch returns. Each lambda takes the reply as its
    // context, so none can run after the locals they capture are gone.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QTimer total;
    QTimer stall;
    total.setSingleShot(true);
    stall.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    bool refused = false;
    qint64 announced = -1;

    // The flag records why the transfer ended before the abort finishes the reply and quits the
    // loop, so Conclude can tell the causes apart.
    const auto stop = [&](bool& reason) {
        reason = true;
        reply->abort();
    };
    QObject::connect(&total, &QTimer::timeout, reply.get(), [&] { stop(timedOut); });
    QObject::connect(&stall, &QTimer::timeout, reply.get(), [&] { stop(timedOut); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (IsRedirectStatus(status) && !location.isEmpty()) {
            next = target.resolved(QUrl::fromEncoded(location));
            stop(refused);
            return;
        }
        // Any answer other than 200 is aborted at the headers, before any body is read.
        if (status != 200) {
            result.error = QStringLiteral("the server answered %1").arg(status);
            stop(refused);
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            announced = length.toLongLong();
            // An announced size over the cap stops the transfer before any byte arrives.
            if (announced > pMaximumBytes) {
                stop(tooLarge);
            }
        }
    });
    const auto consume = [&] {
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty()) {
            return;
        }
        // The cap is checked before writing, so the sink never gets more than pMaximumBytes. With
        // a cap of 100, 90 received and a piece of 20, nothing of that piece is written.
        if (result.received + piece.size() > pMaximumBytes) {
            stop(tooLarge);
            return;
        }
        // A short write counts as a failure.
        if (sink.write(piece) != piece.size()) {
            result.error = QStringLiteral("unable to store the download: ") + sink.errorString();
            stop(refused);
            return;
        }
        result.received += piece.size();
        if (progress) {
            // The total is -1 when the server gave no length.
            progress(result.received, announced);
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        // Each piece restarts the stall timer, so it measures the gap between pieces.
        stall.start(pStallMilliseconds);
        consume();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A download on a worker thread stops when the thread is asked to end (the application quits).
    QTimer interruption;
    // The interruption request emits no signal, so it is polled every 50 ms.
    QObject::connect(&interruption, &QTimer::timeout, reply.get(), [&] {
        if (QThread::currentThread()->isInterruptionRequested()) {
            result.error = QStringLiteral("cancelled");
            stop(refused);
        }
    });
    // A reply already finished skips the loop and its timers.
    if (!reply->isFinished()) {
        // The remaining shared deadline, clamped at zero, so an expired deadline fires at once.
        total.start(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
        stall.start(pStallMilliseconds);
        interruption.start(50);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    total.stop();
    stall.stop();
    interruption.stop();
    // Data that arrived with the end of the transfer is drained, but only if nothing stopped the
    // download.
    if (!timedOut && !tooLarge && !refused && reply->isOpen()) {
        consume(); // what arrived with the end of the transfer
    }

    // The raw target address names the source in the messages.
    Conclude(result, target.toString(), *reply, timedOut, tooLarge, refused, announced);
    return result;
}
