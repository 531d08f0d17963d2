/*
 * Implements the VCT helpers: error texts from a fixed table, the user-initiated test, duration
 * text, the stream form of VpnStatus, log record forms and type registration. The stream writes
 * the enums and duration fields as qint32 in one fixed order. Reading takes them back in the same
 * order and assigns only when the stream stays Ok, so truncated input leaves the target unchanged.
 * Every enum log form goes through writeEnum, which names a value by its meta key and raises
 * unnamed values to Warn.
 */
#include <ServiceApi/VCT.h>

#include <ALog/ALog.h>

#include <QHash>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QSet>

#include <algorithm>

ALOG_MODULE("VCT");

namespace VCT {

namespace {

const QHash<qint32, QString>& descriptions()
{
    // Built once on first use. Codes without an entry get the generic text in description().
    static const QHash<qint32, QString> table {
        {Error::NoError, QStringLiteral("No error")},
        {Error::CorvoApiFail, QStringLiteral("Failed to get data from Corvo API!")},
        {Error::NetworkError, QStringLiteral("Failed to connect to VPN (network fail)!")},
        {Error::PermissionsError, QStringLiteral("Failed to connect to VPN (no permissions)!")},
        {Error::UnknownVpnError, QStringLiteral("Failed to connect to VPN (unknown error)!")},
        {Error::LocationMissing, QStringLiteral("Requested location is not available!")},
        {Error::LocationsListOutdated, QStringLiteral("Internal locations list is outdated!")},
    };
    return table;
}

const QSet<qint32>& serviceInitiatedCodes()
{
    // Only these two codes count as service-initiated. Every other code, including NoError and
    // unlisted values, counts as user-initiated.
    static const QSet<qint32> codes {Error::LocationMissing, Error::LocationsListOutdated};
    return codes;
}

constexpr int warnSeverity = 3;

void raiseToWarn(ALog::Record& r)
{
    // max keeps a severity that is already higher, so a record is never lowered.
    r.severity = std::max(r.severity, warnSeverity);
}

template<typename Enum>
ALog::Record& writeEnum(ALog::Record& r, Enum value)
{
    // valueToKey returns null for a value with no enumerator. For example, a State of 7 is written
    // as "State(7, out-of-range)" and the record is raised to Warn.
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    const int number = static_cast<int>(value);
    const char* key = meta.valueToKey(number);
    r << meta.enumName() << "(" << number << ", ";
    if (key) {
        r << key;
    } else {
        r << "out-of-range";
        raiseToWarn(r);
    }
    return r << ")";
}

} // namespace

QString Error::description() const
{
    const auto& table = descriptions();
    const auto it = table.constFind(code);
    if (it != table.constEnd())
        return *it;
    // For example, code 9 gives "Unknown error (code 9)".
    return QStringLiteral("Unknown error (code %1)").arg(static_cast<qint32>(code));
}

bool Error::isUserInitiated() const
{
    return !serviceInitiatedCodes().contains(code);
}

QString ConnectionDuration::toString() const
{
    const QChar fill(u'0');
    // Width 2 is a minimum with zero fill. 1 h 5 min 9 s gives "01:05:09", and 120 hours keeps all
    // three digits.
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, fill)
        .arg(minutes, 2, 10, fill)
        .arg(seconds, 2, 10, fill);
}

QDataStream& operator<<(QDataStream& s, const VpnStatus& v)
{
    // This order must match operator>> field for field; changing either side alone misreads
    // everything after the change.
    s << static_cast<qint32>(v.state) << static_cast<qint32>(v.error.code) << v.lockedLocation
      << v.statusReady << v.statusCountryIso2 << v.statusContinent << v.statusIp
      << static_cast<qint32>(v.connectionDuration.hours) << static_cast<qint32>(v.connectionDuration.minutes)
      << static_cast<qint32>(v.connectionDuration.seconds);
    return s;
}

QDataStream& operator>>(QDataStream& s, VpnStatus& v)
{
    qint32 state = 0;
    qint32 code = 0;
    qint32 hours = 0;
    qint32 minutes = 0;
    qint32 seconds = 0;
    // Reads into a temporary so that a failed read cannot leave v half overwritten.
    VpnStatus read;
    s >> state >> code >> read.lockedLocation >> read.statusReady >> read.statusCountryIso2 >>
        read.statusContinent >> read.statusIp >> hours >> minutes >> seconds;
    // On a short or corrupt stream the status is not Ok, and v keeps its previous value.
    if (s.status() != QDataStream::Ok)
        return s;
    // The values are cast without a range check; a number with no enumerator shows as out-of-range
    // in the log.
    read.state = static_cast<State>(state);
    read.error.code = static_cast<Error::Code>(code);
    read.connectionDuration.hours = hours;
    read.connectionDuration.minutes = minutes;
    read.connectionDuration.seconds = seconds;
    v = read;
    return s;
}

ALog::Record& operator<<(ALog::Record& r, State v) { return writeEnum(r, v); }
ALog::Record& operator<<(ALog::Record& r, InternalEvent v) { return writeEnum(r, v); }
ALog::Record& operator<<(ALog::Record& r, ConnectResultStatus v) { return writeEnum(r, v); }
ALog::Record& operator<<(ALog::Record& r, Error::Code v) { return writeEnum(r, v); }

ALog::Record& operator<<(ALog::Record& r, const Error& v)
{
    r << "VCT::Error(" << "code: " << v.code << ", description: \""
      << v.description().toUtf8().constData() << "\")";
    // NoError is logged at the record's own severity.
    if (v.code != Error::NoError)
        raiseToWarn(r);
    return r;
}

ALog::Record& operator<<(ALog::Record& r, const ConnectionDuration& v)
{
    return r << "VCT::ConnectionDuration(" << v.toString().toUtf8().constData() << ")";
}

ALog::Record& operator<<(ALog::Record& r, const VpnStatus& v)
{
    // Strings go through the record's own quoting, so they appear in double quotes.
    return r << "VCT::VpnStatus(" << "state: " << v.state << ", error: " << v.error
             << ", lockedLocation: " << v.lockedLocation << ", statusReady: " << v.statusReady
             << ", statusCountryIso2: " << v.statusCountryIso2 << ", statusContinent: " << v.statusContinent
             << ", statusIp: " << v.statusIp << ", connectionDuration: " << v.connectionDuration << ")";
}

void registerTypes()
{
    LOG_DEBUG;
    qRegisterMetaType<State>("VCT::State");
    qRegisterMetaType<InternalEvent>("VCT::InternalEvent");
    qRegisterMetaType<ConnectResultStatus>("VCT::ConnectResultStatus");
    qRegisterMetaType<ConnectionDuration>("VCT::ConnectionDuration");
    qRegisterMetaType<Error>("VCT::Error");
    qRegisterMetaType<VpnStatus>("VCT::VpnStatus");
    // Makes the stream operators above available to QVariant serialisation of this type.
    qRegisterMetaTypeStreamOperators<VpnStatus>("VCT::VpnStatus");

    // The static initialiser runs once per process, so the QML namespace is registered once
    // however often registerTypes() runs.
    static const bool qmlRegistered = [] {
        qmlRegisterUncreatableMetaObject(VCT::staticMetaObject, "corvo", 1, 0, "VCT",
                                         QStringLiteral("This is a namespace only"));
        return true;
    }();
    Q_UNUSED(qmlRegistered)
}

} // namespace VCT
