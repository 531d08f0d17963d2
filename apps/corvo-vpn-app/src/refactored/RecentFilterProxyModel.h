#pragma once

#include <QSortFilterProxyModel>

// On top of RecentSortProxyModel: keeps the used locations among the first maxCount rows, i.e. the most
// recently used ones.
class RecentFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit RecentFilterProxyModel(QObject* parent = nullptr);

    int maxCount() const { return m_maxCount; }

    void setSourceModel(QAbstractItemModel* model) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_maxCount = 3;
    QList<QMetaObject::Connection> m_connections;
};
