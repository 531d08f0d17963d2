#pragma once

#include <QDataStream>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace ALog {
class Record;
}

// Values that cross the boundary to the VPN service. Their stream form is what Qt Remote Objects puts on
// the wire, so field order and widths must stay as they are.
namespace VCT {
Q_NAMESPACE

enum class State : qint32 {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Disconnecting = 3,
    Reconnecting = 4,
};
Q_ENUM_NS(State)

enum class InternalEvent : qint32 {
    ConnectionLost_AutoReconnecting = 0,
    ConnectionLost_Disconnected = 1,
    ConnectionRestored = 2,
};
Q_ENUM_NS(InternalEvent)

enum class ConnectResultStatus : qint32 {
    OK = 0,
    AuthError = 1,
    NetworkError = 2,
    PermissionsError = 3,
    UnknownError = 4,
};
Q_ENUM_NS(ConnectResultStatus)

class Error
{
    Q_GADGET
    Q_PROPERTY(Code code MEMBER code)
    Q_PROPERTY(QString description READ description)
    Q_PROPERTY(bool isUserInitiated READ isUserInitiated)

public:
    enum Code : qint32 {
        NoError = 0,
        CorvoApiFail = 1,
        NetworkError = 2,
        PermissionsError = 3,
        UnknownVpnError = 4,
        LocationMissing = 5,
        LocationsListOutdated = 6,
    };
    Q_ENUM(Code)

    Code code = NoError;

    QString description() const;
    // Errors the service raises on its own (stale or missing locations) are not the answer to a user's
    // request; the interface shows them on the loading screen instead of the connection view.
    bool isUserInitiated() const;

    friend bool operator==(const Error& a, const Error& b) { return a.code == b.code; }
    friend bool operator!=(const Error& a, const Error& b) { return !(a == b); }
};

class ConnectionDuration
{
    Q_GADGET
    Q_PROPERTY(int hours MEMBER hours)
    Q_PROPERTY(int minutes MEMBER minutes)
    Q_PROPERTY(int seconds MEMBER seconds)

public:
    int hours = 0;
    int minutes = 0;
    int seconds = 0;

    Q_INVOKABLE QString toString() const;

    friend bool operator==(const ConnectionDuration& a, const ConnectionDuration& b)
    {
        return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds;
    }
    friend bool operator!=(const ConnectionDuration& a, const ConnectionDuration& b) { return !(a == b); }
};

class VpnStatus
{
    Q_GADGET
    Q_PROPERTY(VCT::State state MEMBER state)
    Q_PROPERTY(VCT::Error error MEMBER error)
    Q_PROPERTY(QString lockedLocation MEMBER lockedLocation)
    Q_PROPERTY(bool statusReady MEMBER statusReady)
    Q_PROPERTY(QString statusCountryIso2 MEMBER statusCountryIso2)
    Q_PROPERTY(QString statusContinent MEMBER statusContinent)
    Q_PROPERTY(QString statusIp MEMBER statusIp)
    Q_PROPERTY(VCT::ConnectionDuration connectionDuration MEMBER connectionDuration)

public:
    State state = State::Disconnected;
    Error error;
    QString lockedLocation;
    bool statusReady = false;
    QString statusCountryIso2;
    QString statusContinent;
    QString statusIp;
    ConnectionDuration connectionDuration;

    friend bool operator==(const VpnStatus& a, const VpnStatus& b)
    {
        return a.state == b.state && a.error == b.error && a.lockedLocation == b.lockedLocation &&
               a.statusReady == b.statusReady && a.statusCountryIso2 == b.statusCountryIso2 &&
               a.statusContinent == b.statusContinent && a.statusIp == b.statusIp &&
               a.connectionDuration == b.connectionDuration;
    }
    friend bool operator!=(const VpnStatus& a, const VpnStatus& b) { return !(a == b); }
};

QDataStream& operator<<(QDataStream& s, const VpnStatus& v);
QDataStream& operator>>(QDataStream& s, VpnStatus& v);

// Log record forms. A value without a name, and any error other than NoError, raises the record to at
// least Warn so that it stands out in the log.
ALog::Record& operator<<(ALog::Record& r, State v);
ALog::Record& operator<<(ALog::Record& r, InternalEvent v);
ALog::Record& operator<<(ALog::Record& r, ConnectResultStatus v);
ALog::Record& operator<<(ALog::Record& r, Error::Code v);
ALog::Record& operator<<(ALog::Record& r, const Error& v);
ALog::Record& operator<<(ALog::Record& r, const ConnectionDuration& v);
ALog::Record& operator<<(ALog::Record& r, const VpnStatus& v);

// Metatypes under their full names and the QML type "VCT" (module corvo 1.0). Safe to call repeatedly.
void registerTypes();

} // namespace VCT

Q_DECLARE_METATYPE(VCT::State)
Q_DECLARE_METATYPE(VCT::InternalEvent)
Q_DECLARE_METATYPE(VCT::ConnectResultStatus)
Q_DECLARE_METATYPE(VCT::Error)
Q_DECLARE_METATYPE(VCT::ConnectionDuration)
Q_DECLARE_METATYPE(VCT::VpnStatus)
