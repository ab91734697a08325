// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (a free port) inside the test process. It answers while
// the code under test runs an event loop, as every blocking download here does. Paths it was not
// told about get a 404 with a short HTML page, as a real web server would send.
class LoopbackHttpServer : public QObject {
public:
    LoopbackHttpServer();

    QString Url() const; // "http://127.0.0.1:PORT", without a trailing slash
    quint16 Port() const { return pServer.serverPort(); }

    void Serve(const QString& path, const QByteArray& body, int status = 200);
    // The Content-Type of the answers for `path` (application/octet-stream unless set).
    void SetContentType(const QString& path, const QByteArray& type) { pTypes.insert(path, type); }
    // Announces `declaredLength` bytes, sends `body` and hangs up: a transfer cut short.
    void ServeCutShort(const QString& path, const QByteArray& body, qsizetype declaredLength);
    // Answers with `status` and a Location header, as a server that moved the file.
    void ServeRedirect(const QString& path, const QByteArray& location, int status = 302,
                       const QByteArray& body = {});
    // Sends `filler` over and over, made as it goes so the server holds none of it: `length` bytes
    // announced and sent, or without a length an endless body. Either way sending stops at
    // kStreamSafetyLimit, so a client that never stops reading cannot exhaust the machine.
    void ServeStream(const QString& path, const QByteArray& filler, qint64 length = -1);
    static constexpr qint64 kStreamSafetyLimit = 256LL * 1024 * 1024;
    // Sends `body` without announcing its length, `pieceSize` bytes at a time with a pause
    // between them, so that the client gets it as many small reads, then hangs up.
    void ServeInPieces(const QString& path, const QByteArray& body, qsizetype pieceSize);
    // How many body bytes the streams of `path` handed to the connection before the client
    // hung up (or the limit was reached).
    qint64 StreamedBytes(const QString& path) const { return pStreamed.value(path); }
    void Forget(const QString& path);
    // Accepts connections and reads requests, but never answers.
    void SetSilent(bool silent) { pSilent = silent; }
    bool IsSilent() const { return pSilent; }

    // What the clients asked for, in order: paths and their User-Agent headers.
    QStringList requestedPaths;
    QList<QByteArray> userAgents;

private:
    struct Answer {
        int status = 200;
        QByteArray body;
        qsizetype declaredLength = -1;
        QByteArray location = {};
        QByteArray streamFiller = {}; // not empty: the body is streamed
        qint64 streamLength = -1;
        qsizetype pieceSize = 0; // above 0: the body goes in pieces, without a length
    };
    void SendInPieces(QTcpSocket* socket, const Answer& answer);
    void Stream(QTcpSocket* socket, const QString& path, const Answer& answer);
    void Accept();
    void Read(QTcpSocket* socket);

    QTcpServer pServer;
    QHash<QString, Answer> pAnswers;
    QHash<QString, QByteArray> pTypes;
    QHash<QTcpSocket*, QByteArray> pPending;
    QHash<QString, qint64> pStreamed;
    bool pSilent = false;
};
