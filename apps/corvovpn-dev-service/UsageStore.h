#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

// Last usage time of each location, kept in a small JSON file so that it survives restarts:
// {"DE": "2026-01-02T03:04:05.006Z", ...}. A missing or unreadable file means nothing was used yet.
class UsageStore
{
public:
    explicit UsageStore(QString filePath);

    const QString& filePath() const { return m_filePath; }
    // Invalid when the location was never used.
    QDateTime lastUsage(const QString& iso) const;
    // Records the use and writes the file; false (and the time kept in memory) when it cannot be written.
    bool markUsed(const QString& iso, const QDateTime& when);

private:
    void load();
    bool save() const;

    QString m_filePath;
    QHash<QString, QDateTime> m_usage;
};
