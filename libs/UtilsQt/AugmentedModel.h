#pragma once

#include <QIdentityProxyModel>
#include <QVariant>

#include <functional>
#include <memory>

// Wraps a source model and adds calculated roles: extra roles whose value is computed on every read from
// the values of one or more source roles of the same index. Rows, columns, the source's own roles, writes
// and change notifications pass through.
//
// A calculated role becomes visible at the next source change, source reset or layout change; its number
// is one above the largest of Qt::UserRole and the source's role numbers, in registration order.
class AugmentedModel : public QIdentityProxyModel
{
    Q_OBJECT

public:
    using Calculator = std::function<QVariant(const QVariantList& sourceValues)>;
    // Emits dataChanged for the calculated role over [topLeft, bottomRight]; does nothing once the model is gone.
    using Updater = std::function<void(const QModelIndex& topLeft, const QModelIndex& bottomRight)>;

    explicit AugmentedModel(QObject* parent = nullptr);
    ~AugmentedModel() override;

    void setSourceModel(QAbstractItemModel* model) override;

    // sourceRoles holds role names (text) or role numbers (int). A name the source lacks reads its
    // display role.
    Updater addCalculatedRole(const QString& name, const QVariantList& sourceRoles, Calculator calculator);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

protected slots:
    // Called by endResetModel() before modelReset is emitted, so observers of the reset see the new roles.
    void resetInternalData();

private:
    void resolveRoles();
    void onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QVector<int>& roles);

    struct Private;
    std::unique_ptr<Private> d;
};
