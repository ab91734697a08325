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
    };
    void Accept();
    void Read(QTcpSocket* socket);

    QTcpServer pServer;
    QHash<QString, Answer> pAnswers;
    QHash<QString, QByteArray> pTypes;
    QHash<QTcpSocket*, QByteArray> pPending;
    bool pSilent = false;
};
