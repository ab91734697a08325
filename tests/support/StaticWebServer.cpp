// SPDX-License-Identifier: GPL-3.0-or-later
#include "StaticWebServer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

StaticWebServer::StaticWebServer(const QString& folder) {
    // Only standard output is read for the port announcement, so standard error is kept apart from
    // it.
    pProcess.setProcessChannelMode(QProcess::SeparateChannels);
    // -u keeps Python from buffering the announcement. Port 0 lets the system pick a free port.
    pProcess.start(QStringLiteral("python3"),
                   {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                    QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--directory"), folder, QStringLiteral("0")});
    const QRegularExpression announcement(QStringLiteral("port (\\d+)"));
    QByteArray said;
    // Output is gathered across reads because the announcement may arrive in pieces. The loop
    // gives up when ten seconds pass with nothing new or the process ends, which leaves Url()
    // empty.
    while (pProcess.waitForReadyRead(10000)) {
        said += pProcess.readAllStandardOutput();
        const QRegularExpressionMatch match = announcement.match(QString::fromUtf8(said));
        if (match.hasMatch()) {
            pUrl = QStringLiteral("http://127.0.0.1:") + match.captured(1);
            return;
        }
    }
    ADD_FAILURE() << "python3 -m http.server did not start: " << said.toStdString();
}

StaticWebServer::~StaticWebServer() {
    // The server never exits by itself, so it is killed.
    pProcess.kill();
    pProcess.waitForFinished();
}
