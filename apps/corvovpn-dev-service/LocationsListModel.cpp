/*
 * Holds the rows of the hosted location list and reads each row's last usage time from the usage
 * store only when a view asks, so the store stays the one record of usage. Every change goes out
 * as the model's own notices (row insertion, single-row removal, reset, data change), which are
 * what a replica follows. usageChanged() must be called after the store records a use, because the
 * store itself tells nobody.
 */
#include "LocationsListModel.h"

#include "UsageStore.h"

#include <ServiceApi/CAT.h>

LocationsListModel::LocationsListModel(const UsageStore& usage, QObject* parent)
    : QAbstractListModel(parent), m_usage(usage)
{
}

QVector<int> LocationsListModel::roles()
{
    return {IsoRole, SectionIdentifierRole, LastUsageTimeRole};
}

int LocationsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant LocationsListModel::data(const QModelIndex& index, int role) const
{
    // Indexes from another model, or indexes with a parent, are answered with an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Location& l = m_rows.at(index.row());
    switch (role) {
    // The display role falls through to the code.
    case Qt::DisplayRole:
    case IsoRole: return l.iso;
    case SectionIdentifierRole: return l.sectionIdentifier;
    case LastUsageTimeRole: {
        const QDateTime when = m_usage.lastUsage(l.iso);
        // A location that was never used gives a default LastUsageTime, which reports itself as
        // not used.
        return QVariant::fromValue(when.isValid() ? CAT::LastUsageTime(when) : CAT::LastUsageTime());
    }
    default: return {};
    }
}

QHash<int, QByteArray> LocationsListModel::roleNames() const
{
    return {{IsoRole, "iso"}, {SectionIdentifierRole, "sectionIdentifier"}, {LastUsageTimeRole, "lastUsageTime"}};
}

void LocationsListModel::append(const QVector<Location>& locations)
{
    // beginInsertRows needs last >= first, so an empty batch must not announce anything.
    if (locations.isEmpty())
        return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(locations.size()) - 1);
    m_rows += locations;
    endInsertRows();
}

int LocationsListModel::remove(const QStringList& isos)
{
    int removed = 0;
    for (const QString& iso : isos) {
        // For each code only the first matching row goes, and the search restarts from row 0 for
        // the next code. Matching is case-sensitive.
        for (int row = 0; row < m_rows.size(); ++row) {
            if (m_rows.at(row).iso != iso)
                continue;
            beginRemoveRows({}, row, row);
            m_rows.remove(row);
            endRemoveRows();
            ++removed;
            break;
        }
    }
    return removed;
}

void LocationsListModel::reset()
{
    // No row changes between the two calls, yet views still drop everything and read it again.
    beginResetModel();
    endResetModel();
}

void LocationsListModel::replace(const QVector<Location>& locations)
{
    beginResetModel();
    m_rows = locations;
    endResetModel();
}

QStringList LocationsListModel::isos() const
{
    QStringList result;
    for (const Location& l : m_rows)
        result << l.iso;
    return result;
}

bool LocationsListModel::contains(const QString& iso) const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const Location& l) { return l.iso == iso; });
}

void LocationsListModel::usageChanged(const QString& iso)
{
    // There is no break, so every row with the code is announced, and each notice names only the
    // usage role.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).iso == iso) {
            const QModelIndex i = index(row);
            emit dataChanged(i, i, {LastUsageTimeRole});
        }
    }
}
