/*
 * A proxy that passes a source model through unchanged and adds calculated roles, whose values are
 * computed on read from other roles of the same item. addCalculatedRole stores a name, the source
 * roles given by name or number, and a calculator. resolveRoles, run on every reset and on the
 * source's layoutChanged, numbers the calculated roles above every source role and turns role
 * names into numbers, so a role added after the source is set stays unnumbered until the next
 * reset or layout change. data hands calculated roles to the calculator, and source dataChanged is
 * re-emitted with the dependent calculated roles added. The returned Updater lets a caller
 * announce a change of a calculated role by hand.
 */
#include <UtilsQt/AugmentedModel.h>

#include <QList>
#include <QMultiHash>

#include <algorithm>

namespace {

struct SourceRoleRef
{
    QString name; // empty when given by number
    // Used only when name is empty.
    int number = 0;
    // Filled in by resolveRoles and read by data and by the dependency table.
    int resolved = 0;
};

} // namespace

// Shared so that the Updater can hold a weak reference; model is the back pointer the Updater
// emits through.
struct CalculatedRoleDetails
{
    AugmentedModel* model = nullptr;
    QList<SourceRoleRef> sourceRoles;
    QString name;
    // Stays -1 until resolveRoles numbers it; the Updater does nothing while it is negative.
    int role = -1;
    AugmentedModel::Calculator calculator;
};

struct AugmentedModel::Private
{
    QList<QMetaObject::Connection> connections;
    QHash<QString, int> sourceRoleByName;
    QList<std::shared_ptr<CalculatedRoleDetails>> details;
    QMultiHash<int, int> dependentRoles; // source role -> calculated roles
    QHash<int, int> detailsByRole;       // calculated role -> position in details
    // The source's role names plus the calculated ones; returned as is by roleNames().
    QHash<int, QByteArray> roleNames;

    // Leaves details and connections alone; resolveRoles rebuilds everything cleared here.
    void clearTables()
    {
        sourceRoleByName.clear();
        dependentRoles.clear();
        detailsByRole.clear();
        roleNames.clear();
    }

    const CalculatedRoleDetails* calculated(int role) const
    {
        const auto it = detailsByRole.constFind(role);
        // Null for any role that is not calculated, which sends data and setData to the base
        // class.
        return it == detailsByRole.constEnd() ? nullptr : details.at(*it).get();
    }
};

AugmentedModel::AugmentedModel(QObject* parent) : QIdentityProxyModel(parent), d(std::make_unique<Private>()) {}

AugmentedModel::~AugmentedModel()
{
    for (const auto& c : std::as_const(d->connections))
        disconnect(c);
}

void AugmentedModel::setSourceModel(QAbstractItemModel* model)
{
    // Connections to the previous source are dropped before switching.
    for (const auto& c : std::as_const(d->connections))
        disconnect(c);
    d->connections.clear();

    if (model) {
        // These run ahead of the base class's own handlers: the reset must have begun before the base
        // drops the dying source, and roles must be current before layoutChanged reaches anyone.
        d->connections << connect(model, &QObject::destroyed, this, [this] { beginResetModel(); });
        d->connections << connect(model, &QAbstractItemModel::layoutChanged, this, [this] { resolveRoles(); });
    }

    // The base class resets the model here, and resetInternalData calls resolveRoles for the new
    // source.
    QIdentityProxyModel::setSourceModel(model);

    if (model) {
        // Connected after the base class's handlers, so the reset ends only once the base has let
        // go of the source; the list is cleared because these connections end with the source.
        d->connections << connect(model, &QObject::destroyed, this, [this] {
            d->connections.clear();
            endResetModel();
        });
        // The base forwards dataChanged with the source's roles only; ours adds the dependent calculated roles.
        disconnect(model, &QAbstractItemModel::dataChanged, this, nullptr);
        d->connections << connect(model, &QAbstractItemModel::dataChanged, this,
                                  &AugmentedModel::onSourceDataChanged);
    }
}

AugmentedModel::Updater AugmentedModel::addCalculatedRole(const QString& name, const QVariantList& sourceRoles,
                                                          Calculator calculator)
{
    Q_ASSERT(calculator);
    auto details = std::make_shared<CalculatedRoleDetails>();
    details->model = this;
    details->name = name;
    details->calculator = std::move(calculator);
    for (const QVariant& role : sourceRoles) {
        SourceRoleRef ref;
        // Strings and byte arrays name a role; anything else is read as a role number, and a
        // failed conversion gives 0.
        if (role.userType() == QMetaType::QString || role.userType() == QMetaType::QByteArray)
            ref.name = role.toString();
        else
            ref.number = role.toInt();
        details->sourceRoles << ref;
    }
    // The role gets its number only at the next resolveRoles.
    d->details << details;

    // The Updater holds only a weak reference, so it does nothing once the details are destroyed
    // with the model.
    std::weak_ptr<CalculatedRoleDetails> weak = details;
    return [weak](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
        const auto locked = weak.lock();
        if (!locked || locked->role < 0)
            return;
        // The indexes are emitted as given, without mapping.
        emit locked->model->dataChanged(topLeft, bottomRight, {locked->role});
    };
}

QVariant AugmentedModel::data(const QModelIndex& index, int role) const
{
    const CalculatedRoleDetails* calculated = d->calculated(role);
    if (!calculated)
        return QIdentityProxyModel::data(index, role);
    if (!sourceModel() || !index.isValid())
        return {};

    const QModelIndex sourceIndex = mapToSource(index);
    QVariantList values;
    values.reserve(calculated->sourceRoles.size());
    // The calculator gets the values in the order the source roles were listed: roles {"price", 2}
    // give {price value, role 2 value}.
    for (const SourceRoleRef& ref : calculated->sourceRoles)
        values << sourceIndex.data(ref.resolved);
    return calculated->calculator(values);
}

bool AugmentedModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Calculated roles are read-only, and nothing can be set without a source.
    if (d->calculated(role) || !sourceModel())
        return false;
    return QIdentityProxyModel::setData(index, value, role);
}

QHash<int, QByteArray> AugmentedModel::roleNames() const
{
    return d->roleNames;
}

void AugmentedModel::resetInternalData()
{
    QIdentityProxyModel::resetInternalData();
    // Runs after every reset, so a source change also renumbers all roles.
    resolveRoles();
}

void AugmentedModel::resolveRoles()
{
    d->clearTables();
    for (const auto& details : std::as_const(d->details))
        details->role = -1;

    QAbstractItemModel* source = sourceModel();
    if (!source)
        return;

    d->roleNames = source->roleNames();
    // Calculated roles start above both Qt::UserRole and every source role: source roles {0, 257}
    // give base 258.
    int base = Qt::UserRole;
    for (auto it = d->roleNames.constBegin(); it != d->roleNames.constEnd(); ++it) {
        d->sourceRoleByName.insert(QString::fromUtf8(it.value()), it.key());
        base = std::max(base, it.key());
    }
    ++base;

    for (int i = 0; i < d->details.size(); ++i) {
        CalculatedRoleDetails& details = *d->details[i];
        // The i-th added role gets base + i, so the order of addition fixes the numbers.
        details.role = base + i;
        d->detailsByRole.insert(details.role, i);
        for (SourceRoleRef& ref : details.sourceRoles) {
            // A name the source does not know falls back to Qt::DisplayRole.
            ref.resolved = ref.name.isEmpty() ? ref.number : d->sourceRoleByName.value(ref.name, Qt::DisplayRole);
            // A multi-hash, because one source role can feed several calculated roles.
            d->dependentRoles.insert(ref.resolved, details.role);
        }
        // Calculated numbers lie above every source role, so no source name is overwritten.
        d->roleNames.insert(details.role, details.name.toUtf8());
    }
}

void AugmentedModel::onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QVector<int>& roles)
{
    // An empty roles vector, meaning every role changed, stays empty because the loop adds
    // nothing.
    QVector<int> combined = roles;
    for (int role : roles)
        combined += d->dependentRoles.values(role).toVector();
    std::sort(combined.begin(), combined.end());
    // Removes duplicates, for example when two changed source roles feed the same calculated role.
    combined.erase(std::unique(combined.begin(), combined.end()), combined.end());
    emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), combined);
}
