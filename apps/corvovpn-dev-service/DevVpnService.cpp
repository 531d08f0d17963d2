#include "DevVpnService.h"

#include <ServiceApi/CAT.h>

#include <QDebug>

DevVpnService::DevVpnService(DevServiceOptions options, QObject* parent)
    : ServiceApiSimpleSource(parent)
    , m_options(std::move(options))
    , m_usage(m_options.stateFile)
    , m_locations(m_usage)
{
    CAT::registerTypes();
    m_durationTimer.setInterval(1000);
    connect(&m_durationTimer, &QTimer::timeout, this, &DevVpnService::updateDuration);
}

DevVpnService::~DevVpnService() = default;

bool DevVpnService::start(QString& error)
{
    const QUrl url(QStringLiteral("tcp://127.0.0.1:%1").arg(m_options.port));
    if (!m_host.setHostUrl(url)) {
        error = QStringLiteral("Cannot listen on %1 (error %2)").arg(url.toString()).arg(m_host.lastError());
        return false;
    }
    m_host.enableRemoting(this);
    m_host.enableRemoting(&m_locations, QStringLiteral("LocationsListModel"), LocationsListModel::roles());
    qInfo().noquote() << "Listening on" << url.toString() << "- usage file" << m_usage.filePath();
    QTimer::singleShot(m_options.initDelayMs, this, &DevVpnService::initialize);
    return true;
}

void DevVpnService::initialize()
{
    setSaIsUpToDate(true);
    if (!m_options.emptyList)
        QTimer::singleShot(m_options.listDelayMs, this, &DevVpnService::publishLocations);
    if (const Location* l = LocationCatalog::find(m_options.connectedAtStart)) {
        setSaTargetLocation(l->iso);
        markConnected(*l);
        publishAddress(*l);
    } else if (!m_options.connectedAtStart.isEmpty()) {
        qWarning() << "Not connected at start: no location" << m_options.connectedAtStart;
    }
    setSaIsInitialized(true);
    qInfo() << "Initialised";
}

void DevVpnService::publishLocations()
{
    const QVector<Location>& all = LocationCatalog::all();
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
    ++m_generation;
    if (iso.isEmpty()) {
        setSaTargetLocation(QString());
        if (saVpnStatus().state == VCT::State::Disconnected) {
            disconnectNow();
            return;
        }
        VCT::VpnStatus status = saVpnStatus();
        status.state = VCT::State::Disconnecting;
        setSaVpnStatus(status);
        later(m_options.disconnectDelayMs, [this] { disconnectNow(); });
        return;
    }

    const Location* location = LocationCatalog::find(iso);
    if (!location || !m_locations.contains(location->iso)) {
        m_durationTimer.stop();
        setSaTargetLocation(QString());
        VCT::VpnStatus status;
        status.error.code = VCT::Error::LocationMissing;
        setSaVpnStatus(status);
        qInfo() << "Location missing:" << iso;
        return;
    }
    connectTo(*location);
}

void DevVpnService::connectTo(const Location& location)
{
    m_durationTimer.stop();
    setSaTargetLocation(location.iso);
    VCT::VpnStatus status;
    status.state = VCT::State::Connecting;
    setSaVpnStatus(status);
    later(m_options.connectDelayMs, [this, location] {
        markConnected(location);
        later(m_options.statusDelayMs, [this, location] { publishAddress(location); });
    });
}

void DevVpnService::markConnected(const Location& location)
{
    VCT::VpnStatus status;
    status.state = VCT::State::Connected;
    status.lockedLocation = location.iso;
    setSaVpnStatus(status);
    m_connectedSince.start();
    m_durationTimer.start();
    m_usage.markUsed(location.iso, QDateTime::currentDateTimeUtc());
    m_locations.usageChanged(location.iso);
}

void DevVpnService::publishAddress(const Location& location)
{
    VCT::VpnStatus status = saVpnStatus();
    status.statusReady = true;
    status.statusCountryIso2 = location.iso;
    status.statusContinent = location.region;
    status.statusIp = location.publicIp;
    setSaVpnStatus(status);
}

void DevVpnService::disconnectNow()
{
    m_durationTimer.stop();
    setSaVpnStatus(VCT::VpnStatus());
}

void DevVpnService::updateDuration()
{
    const qint64 total = m_connectedSince.elapsed() / 1000;
    VCT::VpnStatus status = saVpnStatus();
    status.connectionDuration.hours = static_cast<int>(total / 3600);
    status.connectionDuration.minutes = static_cast<int>(total / 60 % 60);
    status.connectionDuration.seconds = static_cast<int>(total % 60);
    setSaVpnStatus(status);
}

void DevVpnService::later(int ms, std::function<void()> f)
{
    QTimer::singleShot(ms, this, [this, generation = m_generation, f = std::move(f)] {
        if (generation == m_generation)
            f();
    });
}

void DevVpnService::saEnableAutostart(QString appName, QString appPath)
{
    m_autostart.enable(appName, appPath);
}

void DevVpnService::saDisableAutostart(QString appName)
{
    m_autostart.disable(appName);
}
