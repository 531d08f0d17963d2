#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A throw-away certificate authority and a server certificate for "localhost" / 127.0.0.1, made with the
// openssl command line tool when the test runs.
class TestPki
{
public:
    // Empty on success, else what went wrong.
    QString generate(const QString& caName);

    QSslCertificate caCertificate() const { return m_ca; }
    QSslCertificate serverCertificate() const { return m_cert; }
    QSslKey serverKey() const { return m_key; }

    // Makes the test process trust this authority for every later TLS connection.
    void trustInThisProcess() const;

private:
    QTemporaryDir m_dir;
    QSslCertificate m_ca;
    QSslCertificate m_cert;
    QSslKey m_key;
};
