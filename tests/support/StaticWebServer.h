// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>

// `python3 -m http.server` on 127.0.0.1, on a port the system picks, serving `folder`: a web
// server for programs that the tests run as separate processes, which the in-process loopback
// server cannot answer while the test waits for them.
class StaticWebServer {
public:
    explicit StaticWebServer(const QString& folder);
    ~StaticWebServer();
    QString Url() const { return pUrl; }

private:
    QProcess pProcess;
    QString pUrl;
};
