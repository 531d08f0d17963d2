#pragma once

#include <QAbstractListModel>
#include <QStringList>

// A location list the Qt Quick tests drive row by row: resets, inserted and removed ranges and changed
// rows arrive as the real models' signals do. Roles "iso", "name" (the code itself) and
// "sectionIdentifier" ("1" for US and DE, "2" otherwise); `columns` > 1 makes it a table. With
// `dataArrived` false every row reads as nothing, as the rows of a model replica do until their data
// has come; deliverData() then announces it.
class LocationsTestModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int columns MEMBER m_columns)
    Q_PROPERTY(bool dataArrived MEMBER m_dataArrived)

public:
    enum Role { IsoRole = Qt::UserRole + 1, NameRole, SectionRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_isos.size());
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_columns;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!m_dataArrived || !index.isValid() || index.row() >= m_isos.size())
            return {};
        const QString& iso = m_isos.at(index.row());
        switch (role) {
        case IsoRole:
        case NameRole:
            return iso;
        case SectionRole:
            return iso == QLatin1String("US") || iso == QLatin1String("DE") ? QStringLiteral("1") : QStringLiteral("2");
        default:
            return {};
        }
    }

    QHash<int, QByteArray> roleNames() const override
    {
        return {{IsoRole, "iso"}, {NameRole, "name"}, {SectionRole, "sectionIdentifier"}};
    }

    Q_INVOKABLE void reset(const QStringList& isos)
    {
        beginResetModel();
        m_isos = isos;
        endResetModel();
    }

    Q_INVOKABLE void insert(int row, const QStringList& isos)
    {
        if (isos.isEmpty())
            return;
        beginInsertRows(QModelIndex(), row, row + static_cast<int>(isos.size()) - 1);
        for (int i = 0; i < isos.size(); ++i)
            m_isos.insert(row + i, isos.at(i));
        endInsertRows();
    }

    Q_INVOKABLE void remove(int first, int last)
    {
        beginRemoveRows(QModelIndex(), first, last);
        m_isos.erase(m_isos.begin() + first, m_isos.begin() + last + 1);
        endRemoveRows();
    }

    Q_INVOKABLE void setIso(int row, const QString& iso)
    {
        m_isos[row] = iso;
        emit dataChanged(index(row), index(row));
    }

    Q_INVOKABLE void deliverData()
    {
        m_dataArrived = true;
        if (!m_isos.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(m_isos.size()) - 1));
    }

private:
    QStringList m_isos;
    bool m_dataArrived = true;
    int m_columns = 1;
};
