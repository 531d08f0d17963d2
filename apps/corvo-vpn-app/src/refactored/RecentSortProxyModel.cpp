#include "refactored/RecentSortProxyModel.h"

#include <ServiceApi/CAT.h>

namespace {

CAT::LastUsageTime toLastUsageTime(const QVariant& value)
{
    return value.canConvert<CAT::LastUsageTime>() ? value.value<CAT::LastUsageTime>() : CAT::LastUsageTime();
}

} // namespace

bool RecentSortProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant l = left.data(sortRole());
    const QVariant r = right.data(sortRole());
    if (l.isValid() && r.isValid())
        return toLastUsageTime(l) < toLastUsageTime(r);
    return QSortFilterProxyModel::lessThan(left, right);
}
