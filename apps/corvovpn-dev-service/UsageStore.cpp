/*
 * Keeps the usage map in memory and mirrors it to the JSON file. The constructor reads the file
 * once, and every markUsed() rewrites the whole file from the map. All times are held in UTC.
 */
#include "UsageStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

UsageStore::UsageStore(QString filePath) : m_filePath(std::move(filePath))
{
    load();
}

QDateTime UsageStore::lastUsage(const QString& iso) const
{
    return m_usage.value(iso);
}

bool UsageStore::markUsed(const QString& iso, const QDateTime& when)
{
    // The time goes into memory before the save, so after a failed write it can still be read
    // until the process ends.
    m_usage.insert(iso, when.toUTC());
    return save();
}

void UsageStore::load()
{
    QFile file(m_filePath);
    // A missing file is the normal first start and logs nothing.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot read" << m_filePath << "-" << file.errorString() << "; starting with no usage";
        return;
    }
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Any parse error, or a top level that is not an object, discards the whole file; the next use
    // then overwrites it.
    if (!doc.isObject()) {
        qWarning().noquote() << "Ignoring damaged usage file" << m_filePath << "-" << error.errorString();
        return;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QDateTime when = QDateTime::fromString(it.value().toString(), Qt::ISODateWithMs);
        // Entries whose value is not an ISO date with milliseconds are skipped one by one; the
        // others are still loaded.
        if (when.isValid())
            m_usage.insert(it.key(), when.toUTC());
    }
}

bool UsageStore::save() const
{
    // Creates any missing parent directories first, such as sub/ in sub/usage.json.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QJsonObject object;
    for (auto it = m_usage.constBegin(); it != m_usage.constEnd(); ++it)
        object.insert(it.key(), it.value().toString(Qt::ISODateWithMs));

    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write keeps the previous contents.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 || !file.commit()) {
        qWarning().noquote() << "Cannot write usage file" << m_filePath << "-" << file.errorString();
        return false;
    }
    return true;
}
