#pragma once

#include "LocationCatalog.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QVector>

class UsageStore;

// The list the service hosts as "LocationsListModel": one row per location with the roles "iso",
// "sectionIdentifier" and "lastUsageTime" (CAT::LastUsageTime).
class LocationsListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IsoRole = Qt::UserRole + 1,
        SectionIdentifierRole,
        LastUsageTimeRole,
    };

    explicit LocationsListModel(const UsageStore& usage, QObject* parent = nullptr);

    static QVector<int> roles();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const QVector<Location>& locations);
    // Removes the rows of these locations, each with its own removal notice; unknown codes are ignored.
    // Returns how many rows went.
    int remove(const QStringList& isos);
    // A model reset: the same rows, or (replace) these rows instead.
    void reset();
    void replace(const QVector<Location>& locations);
    bool contains(const QString& iso) const;
    QStringList isos() const;
    // Announces a new last usage time of the location (read from the usage store).
    void usageChanged(const QString& iso);

private:
    const UsageStore& m_usage;
    QVector<Location> m_rows;
};
