// Test-only reader of the client's settings file for the fault runners: decodes it with the program's own
// code and prints one JSON object, {"ok":true,"fields":[names],"analytics":[{"url":u,"event":payload}..]},
// or {"ok":false,"error":text} when the file is damaged. A missing file prints {"ok":true,"missing":true}.

#include <Analytics/QueueCodec.h>
#include <Settings/Cryptor.h>
#include <Settings/Settings.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <exception>

namespace {

// Produces the object that main prints for one settings file. Existence and openability are
// checked first. The whole file is then decoded with a default Cryptor, every decoded field is
// listed by name, and only the Analytics field is further decoded into url/payload pairs. A
// std::exception thrown by either decoder becomes an error object instead of propagating.
QJsonObject inspect(const QString& path)
{
    QFile file(path);
    // A missing file counts as success, unlike a file that exists but cannot be opened.
    if (!file.exists())
        return {{QStringLiteral("ok"), true}, {QStringLiteral("missing"), true}};
    if (!file.open(QIODevice::ReadOnly))
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), file.errorString()}};
    const Cryptor cryptor;
    try {
        const Settings::Values values = Settings::decodeFile(cryptor, file.readAll());
        QJsonArray fields;
        QJsonArray events;
        for (const auto& [field, bytes] : values) {
            fields.append(Settings::fieldName(field));
            // Fields other than Analytics stay opaque; only their names are reported.
            if (field != Settings::Field::Analytics)
                continue;
            for (const auto& [url, payload] : AnalyticsQueueCodec::decode(bytes))
                events.append(QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("event"), payload}});
        }
        return {{QStringLiteral("ok"), true}, {QStringLiteral("fields"), fields}, {QStringLiteral("analytics"), events}};
    } catch (const std::exception& e) {
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QString::fromUtf8(e.what())}};
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // Exactly one argument is required; any other count exits with status 2 before a file is read.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <settings file>\n", argv[0]);
        return 2;
    }
    // Compact output keeps the whole result on one line. Status stays 0 even for a damaged file,
    // so callers must check "ok".
    const QByteArray json = QJsonDocument(inspect(QString::fromLocal8Bit(argv[1]))).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}
