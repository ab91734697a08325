// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One desktop application per home. The first start listens on a local socket named after the
// home's real path; a later start over the same home hands its request ("activate", or "scan" for
// --scan) to it and ends, so that two sessions never scan and remove in one home at once.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Request { Activate, Scan };
    enum class Forwarding { Forwarded, NoneRunning };

    // The socket's name for a home: "purgewell-" and 16 hex digits of the SHA-256 of the home's real
    // path, so that two spellings of one home meet and the name stays short whatever the path.
    static QString ServerName(const QString& homePath);
    // A later start: hands `request` to the application running over the home, waiting at most
    // `waitMilliseconds` for it to answer the connection and take the bytes.
    static Forwarding Forward(const QString& homePath, Request request, int waitMilliseconds = 1000);

    explicit SingleInstance(const QString& homePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Starts listening for later starts. A name left by a run that was killed is taken over; a
    // name that still answers is left to its owner (false).
    bool Listen();
    bool Listening() const;

signals:
    // A later start over the same home asked for this.
    void Requested(SingleInstance::Request request);

private:
    void Accept();
    void ReadRequest(QLocalSocket& socket);

    QString pName;
    QLocalServer* pServer = nullptr;
};
