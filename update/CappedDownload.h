// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QDeadlineTimer;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// A download that can neither run on without end nor grow without bound: the body streams into a
// sink and the transfer is dropped as soon as it passes its cap, stalls or overruns its time. Only
// a 200 answer counts. Redirects are followed as the signature download follows them: at most
// five, each on the same host or from http to https, so no other server is ever heard.
class CappedDownload {
public:
    enum class Status { Complete, Failed, TooLarge, TimedOut };
    struct Result {
        Status status = Status::Failed;
        qint64 received = 0;
        QString error; // what went wrong, for the console
    };
    // Told after every piece: bytes so far and the announced total (-1 when unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    CappedDownload(qint64 maximumBytes, int totalMilliseconds, int stallMilliseconds)
        : pMaximumBytes(maximumBytes), pTotalMilliseconds(totalMilliseconds),
          pStallMilliseconds(stallMilliseconds) {}

    // Fetches `url` into `sink` (open for writing). Paint events are served meanwhile, user
    // input is not.
    Result Get(const QString& url, QIODevice& sink, const Progress& progress = {}) const;

private:
    // One request without following a redirect; a redirect's target is left in `next`.
    Result Fetch(QNetworkAccessManager& manager, const QUrl& target, QIODevice& sink,
                 const Progress& progress, const QDeadlineTimer& deadline, QUrl& next) const;
    // The status and message of a transfer that has ended, from why it was stopped (if it was)
    // and what the reply says.
    void Conclude(Result& result, const QString& url, QNetworkReply& reply, bool timedOut,
                  bool tooLarge, bool refused, qint64 announced) const;

    qint64 pMaximumBytes;
    int pTotalMilliseconds;
    int pStallMilliseconds;
};
