/*
 * Builds the location model chain once. The source model feeds the augmented model, which adds a
 * name role, and that feeds the all proxy. The search proxy filters all by name, and the recent
 * pair sorts all by last use and then filters it. Attaching a source sets the roles each proxy
 * works on.
 */
#include "refactored/BackendInterface.h"

#include "CountryNameProvider.h"
#include "refactored/RecentFilterProxyModel.h"
#include "refactored/RecentSortProxyModel.h"

#include <ALog/ALog.h>
#include <UtilsQt/AugmentedModel.h>

#include <QQmlEngine>
#include <QSortFilterProxyModel>

ALOG_MODULE("BackendInterface");

// Member order matters: destroyed in reverse, the proxies go before the models they sit on.
struct BackendInterface::Private
{
    explicit Private(const CountryNameProvider& names) : countryNames(names) {}

    const CountryNameProvider& countryNames;
    AugmentedModel augmented;
    QSortFilterProxyModel all;
    QSortFilterProxyModel search;
    RecentSortProxyModel recentSort;
    RecentFilterProxyModel recentFilter;
    QString searchFilter;
};

BackendInterface::BackendInterface(const CountryNameProvider& countryNames, QObject* parent) : QObject(parent)
{
    LOG_DEBUG;
    d = std::make_unique<Private>(countryNames);

    // A function-local static, so the uncreatable type is registered once per process however many
    // objects are built.
    static const bool uncreatableRegistered = [] {
        qmlRegisterUncreatableType<BackendInterface>("corvo", 1, 0, "BackendInterface",
                                                     QStringLiteral("BackendInterface is a singleton"));
        return true;
    }();
    Q_UNUSED(uncreatableRegistered)

    const CountryNameProvider* names = &d->countryNames;
    // The name role is computed from the iso role for each row; a code missing from the country
    // table comes back as itself.
    d->augmented.addCalculatedRole(QStringLiteral("name"), {QStringLiteral("iso")},
                                   [names](const QVariantList& values) {
                                       return QVariant(names->getCountryName(values.value(0).toString()));
                                   });

    d->all.setSourceModel(&d->augmented);
    d->search.setSourceModel(&d->all);
    d->search.setFilterCaseSensitivity(Qt::CaseInsensitive);
    d->recentSort.setSourceModel(&d->all);
    // Sorts column 0 in descending order by whichever role setBaseLocationsListModel sets, so the
    // most recent use comes first.
    d->recentSort.sort(0, Qt::DescendingOrder);
    d->recentFilter.setSourceModel(&d->recentSort);
}

BackendInterface::~BackendInterface()
{
    LOG_DEBUG << "~BackendInterface";
}

void BackendInterface::registerTypes()
{
    LOG_DEBUG;
    qmlRegisterSingletonInstance<BackendInterface>("corvo", 1, 0, "BackendInterface", instance());
}

QAbstractItemModel* BackendInterface::allLocationsModel() const
{
    // Each model pointer stays the same for the object's whole life, matching the CONSTANT
    // properties.
    return &d->all;
}

QAbstractItemModel* BackendInterface::searchLocationsModel() const
{
    return &d->search;
}

QAbstractItemModel* BackendInterface::recentLocationsModel() const
{
    return &d->recentFilter;
}

QString BackendInterface::locationsSearchFilter() const
{
    return d->searchFilter;
}

void BackendInterface::setLocationsSearchFilter(const QString& text)
{
    // The same text is ignored: no refilter and no signal.
    if (text == d->searchFilter)
        return;
    d->searchFilter = text;
    // A fixed-string match, so no character in the text has a pattern meaning.
    d->search.setFilterFixedString(text);
    emit locationsSearchFilterChanged(text);
}

void BackendInterface::resetErrorState()
{
    LOG_INFO << "resetErrorState: the service keeps its error until the next target location is set";
}

void BackendInterface::setBaseLocationsListModel(QAbstractItemModel* model)
{
    LOG_DEBUG << "setBaseLocationsListModel(" << model << ")";
    if (!model) {
        // Only the source is cleared; the proxies keep the roles set last time.
        d->augmented.setSourceModel(nullptr);
        return;
    }

    // Roles are looked up by name because their numbers belong to the source model.
    const int lastUsageRole = model->roleNames().key("lastUsageTime");
    d->recentSort.setSortRole(lastUsageRole);
    d->recentFilter.setFilterRole(lastUsageRole);
    d->augmented.setSourceModel(model);
    // Read after the source is attached, so the lookup sees the attached model's roles through the
    // chain.
    d->search.setFilterRole(d->all.roleNames().key("name"));
}
