/*
 * Builds the development service's fixed location list from a table of country codes, each with a
 * region and a top flag, and gives every entry a public address from the three RFC 5737
 * documentation networks. all() builds the list on first use and keeps it for the life of the
 * process. find() searches that same list by code, so the pointers it returns stay valid for the
 * whole run.
 */
#include "LocationCatalog.h"

namespace {

// One catalog entry before its address is assigned: top picks section "1", otherwise "2".
struct Seed
{
    const char* iso;
    const char* region;
    bool top;
};

// Top locations first, as the service lists them.
constexpr Seed seeds[] = {
    {"US", "Americas", true},  {"GB", "Europe", true},   {"DE", "Europe", true},   {"NL", "Europe", true},
    {"FR", "Europe", true},    {"CA", "Americas", true}, {"JP", "Asia", true},     {"SG", "Asia", true},
    {"AR", "Americas", false}, {"AU", "Oceania", false}, {"AT", "Europe", false},  {"BE", "Europe", false},
    {"BR", "Americas", false}, {"BG", "Europe", false},  {"CL", "Americas", false}, {"CO", "Americas", false},
    {"HR", "Europe", false},   {"CY", "Europe", false},  {"CZ", "Europe", false},  {"DK", "Europe", false},
    {"EG", "Africa", false},   {"EE", "Europe", false},  {"FI", "Europe", false},  {"GR", "Europe", false},
    {"HK", "Asia", false},     {"HU", "Europe", false},  {"IS", "Europe", false},  {"IN", "Asia", false},
    {"ID", "Asia", false},     {"IE", "Europe", false},  {"IL", "Asia", false},    {"IT", "Europe", false},
    {"KE", "Africa", false},   {"LV", "Europe", false},  {"LT", "Europe", false},  {"LU", "Europe", false},
    {"MY", "Asia", false},     {"MX", "Americas", false}, {"MA", "Africa", false}, {"NZ", "Oceania", false},
    {"NE", "Africa", false},   {"NG", "Africa", false},  {"NO", "Europe", false},  {"PL", "Europe", false},
    {"PT", "Europe", false},   {"RO", "Europe", false},  {"RS", "Europe", false},  {"SK", "Europe", false},
    {"SI", "Europe", false},   {"ZA", "Africa", false},  {"KR", "Asia", false},    {"ES", "Europe", false},
    {"SE", "Europe", false},   {"CH", "Europe", false},  {"TW", "Asia", false},    {"TH", "Asia", false},
    {"TR", "Europe", false},   {"UA", "Europe", false},  {"AE", "Asia", false},    {"VN", "Asia", false},
};

// RFC 5737 documentation networks.
constexpr const char* networks[] = {"192.0.2", "198.51.100", "203.0.113"};

QVector<Location> build()
{
    QVector<Location> list;
    int i = 0;
    for (const Seed& s : seeds) {
        list.append({QString::fromLatin1(s.iso), QString::fromLatin1(s.top ? "1" : "2"),
                     QString::fromLatin1(s.region),
                     QStringLiteral("%1.%2").arg(QLatin1String(networks[i % 3])).arg(10 + i)});
        ++i;
    }
    return list;
}

} // namespace

namespace LocationCatalog {

const QVector<Location>& all()
{
    static const QVector<Location> list = build();
    return list;
}

const Location* find(const QString& iso)
{
    // The catalog codes are upper case, so upper-casing the key is what makes the search
    // case-insensitive: "de" finds DE.
    const QString key = iso.toUpper();
    for (const Location& l : all()) {
        if (l.iso == key)
            return &l;
    }
    return nullptr;
}

} // namespace LocationCatalog
