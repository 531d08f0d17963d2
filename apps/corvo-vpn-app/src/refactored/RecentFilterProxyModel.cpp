#include "refactored/RecentFilterProxyModel.h"

#include <ServiceApi/CAT.h>

RecentFilterProxyModel::RecentFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void RecentFilterProxyModel::setSourceModel(QAbstractItemModel* model)
{
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();

    QSortFilterProxyModel::setSourceModel(model);
    if (!model)
        return;

    // Acceptance depends on the row's position, which shifts for every row when one is inserted, removed
    // or moved above it (a location used again jumps to the top). The base class only filters the rows
    // that arrived, so without this a fourth location would stay visible.
    const auto refilter = [this] { invalidateFilter(); };
    m_connections << connect(model, &QAbstractItemModel::rowsInserted, this, refilter);
    m_connections << connect(model, &QAbstractItemModel::rowsRemoved, this, refilter);
    m_connections << connect(model, &QAbstractItemModel::rowsMoved, this, refilter);
}

bool RecentFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    Q_UNUSED(sourceParent) // the location list is flat
    const QModelIndex index = sourceModel()->index(sourceRow, 0);
    const QVariant value = index.data(filterRole());
    if (!value.isValid())
        return true;
    return value.value<CAT::LastUsageTime>().isUsed() && sourceRow < m_maxCount;
}
