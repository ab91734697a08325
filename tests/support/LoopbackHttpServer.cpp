// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

LoopbackHttpServer::LoopbackHttpServer() {
    // Port 0 lets the system choose a free port. A failed listen is recorded as a non-fatal test
    // failure, and the object is still built.
    EXPECT_TRUE(pServer.listen(QHostAddress::LocalHost, 0)) << "cannot listen on 127.0.0.1";
    connect(&pServer, &QTcpServer::newConnection, this, &LoopbackHttpServer::Accept);
}

QString LoopbackHttpServer::Url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(pServer.serverPort());
}

void LoopbackHttpServer::Serve(const QString& path, const QByteArray& body, int status) {
    // Serving a path again replaces its earlier answer. A declaredLength of -1 means the real body
    // size is announced.
    pAnswers.insert(path, Answer{status, body, -1});
}

void LoopbackHttpServer::ServeCutShort(const QString& path, const QByteArray& body,
                                       qsizetype declaredLength) {
    // For example, a 10-byte body with declaredLength 100 announces 100 bytes, sends 10 and then
    // closes the connection.
    pAnswers.insert(path, Answer{200, body, declaredLength});
}

void LoopbackHttpServer::ServeRedirect(const QString& path, const QByteArray& location, int status,
                                       const QByteArray& body) {
    Answer answer{status, body, -1};
    answer.location = location;
    pAnswers.insert(path, answer);
}

void LoopbackHttpServer::ServeStream(const QString& path, const QByteArray& filler, qint64 length) {
    Answer answer;
    answer.streamFiller = filler;
    answer.streamLength = length;
    pAnswers.insert(path, answer);
}

void LoopbackHttpServer::ServeInPieces(const QString& path, const QByteArray& body,
                                       qsizetype pieceSize) {
    Answer answer;
    answer.body = body;
    // Clamped to at least 1, so a zero or negative size still sends 1-byte pieces instead of
    // falling back to a plain answer.
    answer.pieceSize = qMax<qsizetype>(pieceSize, 1);
    pAnswers.insert(path, answer);
}

void LoopbackHttpServer::Forget(const QString& path) {
    // The path then falls back to the 404 page; any content type set for it stays in pTypes.
    pAnswers.remove(path);
}

void LoopbackHttpServer::Accept() {
    while (QTcpSocket* socket = pServer.nextPendingConnection()) {
        // Parenting each socket to the server means any socket still open is deleted along with
        // it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Drops the socket's partial-request buffer. deleteLater is used because this signal
            // is emitted by the socket itself.
            pPending.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::Read(QTcpSocket* socket) {
    // Accumulates bytes per socket until the blank line that ends the headers; any request body is
    // ignored.
    QByteArray& request = pPending[socket];
    request += socket->readAll();
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        return;
    }
    // Lines keep their '\r', which trimmed() removes later. The path is the second token of the
    // request line: "GET /a.bin HTTP/1.1" gives "/a.bin", including any query string.
    const QList<QByteArray> lines = request.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QString path = QString::fromUtf8(requestLine.value(1));
    requestedPaths << path;
    QByteArray userAgent;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        // Header names are matched case-insensitively, and the last User-Agent wins. A request
        // without one adds an empty entry, which keeps userAgents index-aligned with
        // requestedPaths.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "user-agent") {
            userAgent = line.mid(colon + 1).trimmed();
        }
    }
    userAgents << userAgent;
    request.clear();
    // One request per connection: whatever a client sends after it, on a connection that is
    // closing, is not a request of its own.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Silent mode still records the path and User-Agent before going quiet.
    if (pSilent) {
        return;
    }

    Answer answer;
    if (const auto found = pAnswers.constFind(path); found != pAnswers.constEnd()) {
        answer = found.value();
    } else {
        answer.status = 404;
        answer.body = "<html><body><h1>404 Not Found</h1></body></html>\n";
    }
    // A stream takes precedence over pieces, and pieces take precedence over a plain answer.
    if (!answer.streamFiller.isEmpty()) {
        Stream(socket, path, answer);
        return;
    }
    if (answer.pieceSize > 0) {
        SendInPieces(socket, answer);
        return;
    }
    const qsizetype length =
        answer.declaredLength >= 0 ? answer.declaredLength : answer.body.size();
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) +
                          (answer.status == 200 ? " OK" : " Error") + "\r\n";
    response += "Content-Type: " + pTypes.value(path, "application/octet-stream") + "\r\n";
    response += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (!answer.location.isEmpty()) {
        response += "Location: " + answer.location + "\r\n";
    }
    response += "Connection: close\r\n\r\n";
    response += answer.body;
    socket->write(response);
    socket->disconnectFromHost();
}

void LoopbackHttpServer::Stream(QTcpSocket* socket, const QString& path, const Answer& answer) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (answer.streamLength >= 0) {
        head += "Content-Length: " + QByteArray::number(answer.streamLength) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // The counter is keyed by path and reset by each new stream, so a second request for the same
    // path restarts StreamedBytes.
    pStreamed[path] = 0;

    QByteArray chunk;
    // Repeats the filler to at least 64 KiB. For example, a 1000-byte filler gives a chunk of 66
    // copies, 66000 bytes.
    while (chunk.size() < 64 * 1024) {
        chunk += answer.streamFiller;
    }
    // A 1 GiB announced length is still capped at 256 MiB of sending, and with no length the
    // stream runs until the cap.
    const qint64 total = answer.streamLength >= 0 ? qMin(answer.streamLength, kStreamSafetyLimit)
                                                  : kStreamSafetyLimit;
    // Tops the connection up whenever the client has taken what was sent, a chunk at a time.
    const auto topUp = [this, socket, path, chunk, total] {
        // Looked up afresh on every call rather than captured once, because a reference into
        // pStreamed would not survive a rehash from another path's stream.
        qint64& sent = pStreamed[path];
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        if (sent >= total) {
            socket->disconnectFromHost();
            return;
        }
        // Keeps under about 256 KiB queued, and trims the last write to reach total exactly. For
        // example, a total of 100000 with a 66000-byte chunk writes 66000 and then 34000.
        while (socket->bytesToWrite() < 256 * 1024 && sent < total) {
            const qint64 size = qMin<qint64>(chunk.size(), total - sent);
            socket->write(chunk.constData(), size);
            sent += size;
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, topUp);
    // The first call fills the queue, and later calls come from bytesWritten. The first call after
    // the total is reached hangs up.
    topUp();
}

void LoopbackHttpServer::SendInPieces(QTcpSocket* socket, const Answer& answer) {
    // No Content-Length is sent, so the client learns the end only when the connection closes.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                  "Connection: close\r\n\r\n");
    socket->flush();
    // The timer is a child of the socket, so it is deleted along with the socket.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    // The shared counter lets each tick resume where the previous one stopped. The answer is
    // captured by value, so later Forget or Serve calls do not affect it.
    connect(timer, &QTimer::timeout, socket, [socket, timer, sent, answer] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        if (*sent >= answer.body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        const QByteArray piece = answer.body.mid(*sent, answer.pieceSize);
        socket->write(piece);
        socket->flush();
        *sent += piece.size();
    });
    // Sends one piece every 5 ms. For example, 100 bytes with pieceSize 30 go out as 30, 30, 30
    // and 10, and the fifth tick hangs up.
    timer->start(5);
}
