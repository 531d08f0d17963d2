#pragma once

#include <QObject>
#include <QString>

class DevVpnService;

// The development service's control channel: one scenario command per line (from standard input, see
// StdinLineReader), one reply per command on standard output: "ok: <the command>" (with " -> " and what
// came of it where there is more to say; only help's reply spans several lines) or "failed: <why>".
// helpText() lists the commands; it is part of --help.
class ServiceControl : public QObject
{
    Q_OBJECT

public:
    explicit ServiceControl(DevVpnService& service, QObject* parent = nullptr);

    static QString helpText();

    // Runs one command line and returns its reply (without line end).
    QString execute(const QString& line);

    // Runs the line and writes the reply to standard output.
    void executeAndReply(const QString& line);

signals:
    void quitRequested();

private:
    DevVpnService& m_service;
};
