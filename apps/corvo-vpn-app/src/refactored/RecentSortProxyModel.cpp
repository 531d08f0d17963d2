/*
 * Sorts rows by the LastUsageTime under the sort role, and falls back to the base class comparison
 * when either row lacks one.
 */
#include "refactored/RecentSortProxyModel.h"

#include <ServiceApi/CAT.h>

bool RecentSortProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant l = left.data(sortRole());
    const QVariant r = right.data(sortRole());
    if (l.isValid() && r.isValid())
        return l.value<CAT::LastUsageTime>() < r.value<CAT::LastUsageTime>();
    return QSortFilterProxyModel::lessThan(left, right);
}
