// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// The application's own access to the network: a quick "is it usable" test, a blocking download
// of one URL, and the user agent that its requests carry.
class NetworkAccess {
public:
    // The most any download takes unless its caller sets a smaller cap.
    static constexpr qint64 kDefaultMaxBytes = 32 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    virtual ~NetworkAccess() = default;

    // True when the computer has a network and the maker's host name resolves.
    virtual bool HasNetworkConnection();
    // The body of a 200 answer byte for byte; empty on any failure (after a console line): no
    // answer, another status, a transfer cut short or a body longer than `maxBytes`. The body is
    // measured while it streams in, so an endless one never grows past the cap. Redirects are
    // followed up to five times, on the same host and never from https to http.
    virtual QByteArray GetDataViaSynchronousHTTP(const QString& url,
                                                 qint64 maxBytes = kDefaultMaxBytes);
    static QString HTTPUserAgent();
    // A server may move a file on its own host, or from http to https, and nowhere else: a server
    // that could send the application to any host would hand that host the download.
    static bool IsAllowedRedirect(const QUrl& from, const QUrl& to);

    // How long a download may wait; 30 seconds unless a test shortens it.
    void SetTimeoutMilliseconds(int milliseconds) { pTimeoutMilliseconds = milliseconds; }

protected:
    // The system's own view of the connection: false only when it knows there is no network.
    // Where the system offers no such information, the network counts as up.
    virtual bool NetworkIsUp();
    // The first address of `hostName` as text; empty when the name does not resolve.
    virtual QString ResolveHostName(const QString& hostName);

private:
    int pTimeoutMilliseconds = 30000;
};
