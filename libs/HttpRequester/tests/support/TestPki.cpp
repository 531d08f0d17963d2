/*
 * Builds a throwaway certificate authority and a localhost server certificate signed by it, using
 * the openssl command line in a temporary folder. It then loads both, with the server key, as Qt
 * objects. generate() returns an empty string on success or a message naming the first failure.
 * trustInThisProcess() adds the CA to the process-wide default SSL configuration so that clients
 * accept the test server.
 */
#include "TestPki.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

namespace {

QString runOpenssl(const QString& workDir, const QStringList& args)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    // Waits up to 60 seconds. A time-out, a crash or a non-zero exit becomes a message carrying
    // openssl's merged output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2").arg(args.join(' '), QString::fromLocal8Bit(process.readAll()));
    return {};
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives empty bytes, which later makes the loaded certificate or key null.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString TestPki::generate(const QString& caName)
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString dir = m_dir.path();

    {
        QFile ext(dir + "/server.ext");
        if (!ext.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write server.ext");
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n");
    }

    // Each key is a new EC key on the P-256 curve with no passphrase, so Qt can load it without
    // one.
    const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The steps run in order: a self-signed CA, then a server key and signing request, then the CA
    // signs that request with the extension file. Both certificates are valid for 2 days.
    const QList<QStringList> steps = {
        QStringList{"req", "-x509"} + ecKey +
            QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=" + caName,
                        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        QStringList{"req"} + ecKey + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"},
        QStringList{"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                    "-out", "server.crt", "-days", "2", "-extfile", "server.ext"},
    };
    for (const auto& args : steps)
        if (const QString error = runOpenssl(dir, args); !error.isEmpty())
            return error;

    m_ca = QSslCertificate(readFile(dir + "/ca.crt"), QSsl::Pem);
    m_cert = QSslCertificate(readFile(dir + "/server.crt"), QSsl::Pem);
    m_key = QSslKey(readFile(dir + "/server.key"), QSsl::Ec, QSsl::Pem);
    // A failure to parse any of the three files is reported as one message.
    if (m_ca.isNull() || m_cert.isNull() || m_key.isNull())
        return QStringLiteral("cannot load the generated certificates");
    return {};
}

void TestPki::trustInThisProcess() const
{
    // Only the process-wide default is changed, so it applies to connections configured from the
    // default after this call.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(m_ca);
    QSslConfiguration::setDefaultConfiguration(config);
}
