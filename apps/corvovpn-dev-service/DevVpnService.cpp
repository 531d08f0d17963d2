/*
 * Simulates the VPN service as a Qt Remote Objects source on a loopback port, together with a
 * remoted locations model. start() listens and, after the init delay, initialize() publishes the
 * first state. Each connection change goes through timed steps scheduled with later(). Each step
 * carries the generation current when it was scheduled, and cancelPendingSteps() advances that
 * generation, so a new command drops every step still pending. Connections are written to the
 * usage store, and the model is told which row changed.
 */
#include "DevVpnService.h"

#include <ServiceApi/CAT.h>

#include <QDebug>
#include <QMetaEnum>

#include <utility>

namespace {

// The user's own public address (a documentation address) in the given country.
Location homeLocation(const QString& iso)
{
    // An unknown code falls back to the first catalog entry, which assumes the catalog is not
    // empty.
    const Location* l = LocationCatalog::find(iso);
    Location home = l ? *l : LocationCatalog::all().constFirst();
    // The home address is fixed whatever country is chosen.
    home.publicIp = QStringLiteral("198.51.100.200");
    return home;
}

QString codeName(VCT::Error::Code code)
{
    // valueToKey gives null for a value with no key, which becomes an empty string here.
    return QString::fromLatin1(QMetaEnum::fromType<VCT::Error::Code>().valueToKey(code));
}

QString stateName(VCT::State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<VCT::State>().valueToKey(static_cast<int>(state)));
}

} // namespace

// m_locations receives m_usage, so m_usage must already be built. With member initialisers, that
// follows the order in which the members are declared.
DevVpnService::DevVpnService(DevServiceOptions options, QObject* parent)
    : ServiceApiSimpleSource(parent)
    , m_options(std::move(options))
    , m_home(homeLocation(m_options.homeCountry))
    , m_usage(m_options.stateFile)
    , m_locations(m_usage)
{
    CAT::registerTypes();
    // Every second, updateDuration copies the elapsed connection time into the status.
    m_durationTimer.setInterval(1000);
    connect(&m_durationTimer, &QTimer::timeout, this, &DevVpnService::updateDuration);
}

DevVpnService::~DevVpnService() = default;

bool DevVpnService::start(QString& error)
{
    const QUrl url(QStringLiteral("tcp://127.0.0.1:%1").arg(m_options.port));
    // Fails, for example, when the port is already taken; lastError is reported with the URL.
    if (!m_host.setHostUrl(url)) {
        error = QStringLiteral("Cannot listen on %1 (error %2)").arg(url.toString()).arg(m_host.lastError());
        return false;
    }
    m_host.enableRemoting(this);
    m_host.enableRemoting(&m_locations, QStringLiteral("LocationsListModel"), LocationsListModel::roles());
    qInfo().noquote() << "Listening on" << url.toString() << "- usage file" << m_usage.filePath();
    // start() returns at once, and initialize runs a single time after the delay.
    QTimer::singleShot(m_options.initDelayMs, this, &DevVpnService::initialize);
    return true;
}

void DevVpnService::initialize()
{
    // Up-to-date is set first and initialised last, so a client that sees initialised also sees
    // the target and status set here.
    setSaIsUpToDate(true);
    if (!m_options.emptyList)
        QTimer::singleShot(m_options.listDelayMs, this, &DevVpnService::publishLocations);
    // An empty or unknown code takes the else branch. Only a non-empty code is warned about, and
    // the home address is then published.
    if (const Location* l = LocationCatalog::find(m_options.connectedAtStart)) {
        setSaTargetLocation(l->iso);
        markConnected(*l);
        publishAddress(*l);
    } else {
        if (!m_options.connectedAtStart.isEmpty())
            qWarning() << "Not connected at start: no location" << m_options.connectedAtStart;
        publishHomeAddress();
    }
    setSaIsInitialized(true);
    qInfo() << "Initialised";
}

void DevVpnService::publishLocations()
{
    const QVector<Location>& all = LocationCatalog::all();
    // The number of parts is capped at the catalog size, and each part's size is rounded up. For
    // example, 10 locations in 3 batches gives parts of 4, 4 and 2 at 0, 500 and 1000 ms. These
    // timers do not go through later(), so cancelPendingSteps does not stop them.
    const int batches = std::min(m_options.batches, static_cast<int>(all.size()));
    const int perBatch = (static_cast<int>(all.size()) + batches - 1) / batches;
    for (int b = 0; b < batches; ++b) {
        const QVector<Location> part = all.mid(b * perBatch, perBatch);
        QTimer::singleShot(b * m_options.batchIntervalMs, this, [this, part] {
            m_locations.append(part);
            qInfo() << "Locations published:" << m_locations.rowCount();
        });
    }
}

void DevVpnService::pushSaTargetLocation(QString iso)
{
    qInfo() << "pushSaTargetLocation" << iso;
    // Any new target cancels every step still pending from earlier commands.
    cancelPendingSteps();
    if (iso.isEmpty()) {
        setSaTargetLocation(QString());
        if (saVpnStatus().state == VCT::State::Disconnected) {
            // Nothing to end; an error reported before is cleared.
            VCT::VpnStatus status = saVpnStatus();
            status.error = VCT::Error();
            setSaVpnStatus(status);
            return;
        }
        VCT::VpnStatus status = saVpnStatus();
        status.state = VCT::State::Disconnecting;
        setSaVpnStatus(status);
        later(m_options.disconnectDelayMs, [this] { disconnectNow(); });
        return;
    }

    const Location* location = LocationCatalog::find(iso);
    // The location must be in the catalog and still in the model, which removeLocations or
    // replaceLocations may have changed. Otherwise LocationMissing is reported.
    if (!location || !m_locations.contains(location->iso)) {
        qInfo() << "Location missing:" << iso;
        reportError(VCT::Error::LocationMissing);
        return;
    }
    connectTo(*location);
}

void DevVpnService::connectTo(const Location& location)
{
    m_durationTimer.stop();
    setSaTargetLocation(location.iso);
    // The service locks the location as soon as it starts connecting to it.
    VCT::VpnStatus status;
    status.state = VCT::State::Connecting;
    status.lockedLocation = location.iso;
    setSaVpnStatus(status);
    // m_failNext is used once: exchange resets it, so only the next connection that reaches this
    // step fails.
    later(m_options.connectDelayMs, [this, location] {
        if (m_failNext) {
            const VCT::Error::Code code = *std::exchange(m_failNext, std::nullopt);
            failConnection(code);
            return;
        }
        markConnected(location);
        // The public address appears statusDelay after Connected, matching the state after a real
        // connect.
        later(m_options.statusDelayMs, [this, location] { publishAddress(location); });
    });
}

void DevVpnService::failConnection(VCT::Error::Code code)
{
    m_durationTimer.stop();
    setSaTargetLocation(QString());
    // A new status carries the error and the home address, and statusReady is set, so the client
    // sees where it stands after a failure.
    VCT::VpnStatus status;
    status.error.code = code;
    status.statusReady = true;
    status.statusCountryIso2 = m_home.iso;
    status.statusContinent = m_home.region;
    status.statusIp = m_home.publicIp;
    setSaVpnStatus(status);
}

void DevVpnService::markConnected(const Location& location)
{
    // A new status does not carry over the previous address, error or duration, so statusReady
    // stays unset until publishAddress runs.
    VCT::VpnStatus status;
    status.state = VCT::State::Connected;
    status.lockedLocation = location.iso;
    setSaVpnStatus(status);
    // Restarts the elapsed time, so the duration counts from zero, also after a reconnect.
    m_connectedSince.start();
    m_durationTimer.start();
    m_usage.markUsed(location.iso, QDateTime::currentDateTimeUtc());
    m_locations.usageChanged(location.iso);
}

void DevVpnService::publishAddress(const Location& location)
{
    // Starts from the current status, so the state, the locked location and the duration are kept.
    VCT::VpnStatus status = saVpnStatus();
    status.statusReady = true;
    status.statusCountryIso2 = location.iso;
    status.statusContinent = location.region;
    status.statusIp = location.publicIp;
    setSaVpnStatus(status);
}

// The tunnel is gone; the user's own address is known a moment later.
void DevVpnService::disconnectNow()
{
    m_durationTimer.stop();
    setSaVpnStatus(VCT::VpnStatus());
    later(m_options.statusDelayMs, [this] { publishHomeAddress(); });
}

void DevVpnService::publishHomeAddress()
{
    VCT::VpnStatus status = saVpnStatus();
    // Does nothing once a connection has begun, so the home address never overwrites a live
    // connection's status.
    if (status.state != VCT::State::Disconnected)
        return;
    publishAddress(m_home);
}

void DevVpnService::updateDuration()
{
    // For example, 3725 s becomes 1 h, 2 min and 5 s.
    const qint64 total = m_connectedSince.elapsed() / 1000;
    VCT::VpnStatus status = saVpnStatus();
    status.connectionDuration.hours = static_cast<int>(total / 3600);
    status.connectionDuration.minutes = static_cast<int>(total / 60 % 60);
    status.connectionDuration.seconds = static_cast<int>(total % 60);
    setSaVpnStatus(status);
}

void DevVpnService::later(int ms, std::function<void()> f)
{
    // The generation is captured when the step is scheduled. Passing this as the context also
    // drops the timer if the service is destroyed first.
    QTimer::singleShot(ms, this, [this, generation = m_generation, f = std::move(f)] {
        if (generation == m_generation)
            f();
    });
}

void DevVpnService::cancelPendingSteps()
{
    ++m_generation;
}

void DevVpnService::setReady(bool ready)
{
    setSaIsInitialized(ready);
}

void DevVpnService::setUpToDate(bool upToDate)
{
    setSaIsUpToDate(upToDate);
}

void DevVpnService::reportError(VCT::Error::Code code)
{
    cancelPendingSteps();
    // NoError clears only the error and keeps the state. Any other code ends the connection
    // through failConnection.
    if (code == VCT::Error::NoError) {
        VCT::VpnStatus status = saVpnStatus();
        status.error = VCT::Error();
        setSaVpnStatus(status);
        return;
    }
    failConnection(code);
}

void DevVpnService::failNextConnection(VCT::Error::Code code)
{
    // Stays pending until the delayed step of the next connectTo; reconnect's step does not look
    // at it.
    m_failNext = code;
}

bool DevVpnService::reconnect()
{
    // Only a Connected status whose locked location is in the catalog can reconnect; otherwise the
    // call returns false.
    const VCT::VpnStatus current = saVpnStatus();
    if (current.state != VCT::State::Connected)
        return false;
    const Location* location = LocationCatalog::find(current.lockedLocation);
    if (!location)
        return false;
    cancelPendingSteps();
    m_durationTimer.stop();
    VCT::VpnStatus status;
    status.state = VCT::State::Reconnecting;
    status.lockedLocation = location->iso;
    // The duration shown during Reconnecting is kept, and markConnected later restarts it from
    // zero.
    status.connectionDuration = current.connectionDuration;
    setSaVpnStatus(status);
    later(m_options.connectDelayMs, [this, l = *location] {
        markConnected(l);
        later(m_options.statusDelayMs, [this, l] { publishAddress(l); });
    });
    return true;
}

bool DevVpnService::dropConnection()
{
    // Returns false when there is nothing to drop. Otherwise the tunnel ends at once, without a
    // Disconnecting step.
    if (saVpnStatus().state == VCT::State::Disconnected)
        return false;
    cancelPendingSteps();
    setSaTargetLocation(QString());
    disconnectNow();
    return true;
}

int DevVpnService::removeLocations(const QStringList& isos)
{
    return m_locations.remove(isos);
}

void DevVpnService::resetLocations()
{
    m_locations.reset();
}

void DevVpnService::replaceLocations(const QVector<Location>& locations)
{
    m_locations.replace(locations);
}

QString DevVpnService::describe() const
{
    const VCT::VpnStatus s = saVpnStatus();
    // The first arg call fills %1 to %7 in one pass, and the second fills %8 with the row count.
    return QStringLiteral("ready=%1 uptodate=%2 state=%3 target=%4 locked=%5 error=%6 address=%7 rows=%8")
        .arg(saIsInitialized() ? "on" : "off", saIsUpToDate() ? "on" : "off", stateName(s.state),
             saTargetLocation().isEmpty() ? QStringLiteral("-") : saTargetLocation(),
             s.lockedLocation.isEmpty() ? QStringLiteral("-") : s.lockedLocation, codeName(s.error.code),
             s.statusReady ? s.statusIp + QLatin1Char('/') + s.statusCountryIso2 : QStringLiteral("unknown"))
        .arg(m_locations.rowCount());
}

void DevVpnService::saEnableAutostart(QString appName, QString appPath)
{
    // Empty names and registry errors are handled and logged in AutostartRequests.
    m_autostart.enable(appName, appPath);
}

void DevVpnService::saDisableAutostart(QString appName)
{
    m_autostart.disable(appName);
}
