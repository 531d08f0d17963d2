#pragma once

#include <QSortFilterProxyModel>

// Orders locations by their last usage time: sorted descending, the most recent first, never-used last.
class RecentSortProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
