#pragma once

#include <QString>
#include <QVector>

// The made-up location list of the development service.
struct Location
{
    QString iso;               // ISO 3166-1 alpha-2
    QString sectionIdentifier; // "1" for the top locations, "2" for the others
    QString region;            // Africa, Americas, Asia, Europe or Oceania
    QString publicIp;          // from the documentation address ranges, never a real host
};

namespace LocationCatalog {

const QVector<Location>& all();
// The entry for iso (case-insensitive), or null.
const Location* find(const QString& iso);

} // namespace LocationCatalog
