/*
 * Reads three machine settings through WinUtils: the program's start entry in the machine-wide
 * registry, the service's automatic start and whether the service runs. refresh() stores the
 * polled values and, when asked, signals the ones that changed; the constructor polls silently and
 * the timer polls with signals. The setters compare with the polled value and send a request,
 * never writing the stored value themselves.
 */
#include "StartupManager/StartupManager.h"

#include <ALog/ALog.h>
#include <ServiceApi/ServiceApiReplicaProvider.h>
#include <ServiceApi/ServiceApiReplicaWrapper.h>
#include <WinUtils/WinUtils.h>

#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>
#include <QTimer>

ALOG_MODULE("StartupManager");

namespace {

// The one service name used for every query and state change below.
const std::wstring kServiceName = L"CorvoVPN-Service";

// The command registered for start with the system when the installation gives none: the program
// itself, started hidden in the tray.
QString defaultStartupCommand()
{
    // Example: an executable at C:\App\CorvoVPN.exe gives "C:\App\CorvoVPN.exe" --tray-minimized;
    // the quotes keep a path with spaces as one argument.
    return QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath())
        + QStringLiteral("\" --tray-minimized");
}

QString startupCommand()
{
    const WinUtils::RegistryValue configured = WinUtils::readRegistryEntry(
        WinUtils::RegistryRoot::LocalMachine, QStringLiteral("Software\\CorvoVPN"), QStringLiteral("StartupCommand"));
    // Only a string alternative of the registry value counts as configured; any other alternative
    // falls back to the default command.
    if (const auto* command = std::get_if<QString>(&configured))
        return *command;
    return defaultStartupCommand();
}

} // namespace

struct StartupManager::Private
{
    explicit Private(ServiceApiReplicaProvider& provider) : serviceApiProvider(provider) {}

    ServiceApiReplicaProvider& serviceApiProvider;
    // Its running state is the activeEnvTracking property; there is no separate flag.
    QTimer pollTimer;
    bool appAutoStartEnabled = false;
    bool serviceAutoStartEnabled = false;
    bool serviceIsRunning = false;
};

StartupManager::StartupManager(ServiceApiReplicaProvider& serviceApiProvider, QObject* parent)
    : QObject(parent)
{
    LOG_DEBUG;
    d = std::make_unique<Private>(serviceApiProvider);
    d->pollTimer.setInterval(pollIntervalMs);
    d->pollTimer.setSingleShot(false);
    connect(&d->pollTimer, &QTimer::timeout, this, [this] { refresh(true); });
    // Fills the values without signals, so the properties start out with the machine state.
    refresh(false);
}

StartupManager::~StartupManager()
{
    LOG_DEBUG;
    d.reset();
}

void StartupManager::registerTypes()
{
    LOG_DEBUG;
    qmlRegisterSingletonType<StartupManager>("corvo", 1, 0, "StartupManager", [](QQmlEngine*, QJSEngine*) -> QObject* {
        // If no instance exists yet the factory hands QML null; the ownership setting keeps the
        // engine from deleting an object that lives on main's stack.
        StartupManager* manager = instance();
        if (manager)
            QQmlEngine::setObjectOwnership(manager, QQmlEngine::CppOwnership);
        return manager;
    });
}

bool StartupManager::activeEnvTracking() const
{
    return d->pollTimer.isActive();
}

bool StartupManager::appAutoStartEnabled() const
{
    return d->appAutoStartEnabled;
}

bool StartupManager::serviceAutoStartEnabled() const
{
    return d->serviceAutoStartEnabled;
}

bool StartupManager::serviceIsRunning() const
{
    return d->serviceIsRunning;
}

void StartupManager::setActiveEnvTracking(bool active)
{
    // Asking for the current state neither restarts the timer nor signals.
    if (active == d->pollTimer.isActive())
        return;
    LOG_DEBUG << "setActiveEnvTracking: " << active;
    if (active) {
        d->pollTimer.start();
        // Polls at once, so turning tracking on does not wait a full 1500 ms for fresh values.
        refresh(true);
    } else {
        d->pollTimer.stop();
    }
    emit activeEnvTrackingChanged(active);
}

void StartupManager::setAppAutoStartEnabled(bool enabled)
{
    if (enabled == d->appAutoStartEnabled)
        return;
    LOG_DEBUG << "setAppAutoStartEnabled: " << enabled;
    ServiceApiReplicaWrapper* serviceApi = d->serviceApiProvider.sa();
    // Without a service connection the request is dropped, and the property keeps the polled
    // value.
    if (!serviceApi) {
        LOG_WARN << "ServiceApi is not available! Ignoring appAutoStartEnabled change.";
        return;
    }
    // The start entry lives in the machine-wide part of the registry, which only the service may write.
    if (enabled)
        serviceApi->saEnableAutostart(QCoreApplication::applicationName(), startupCommand());
    else
        serviceApi->saDisableAutostart(QCoreApplication::applicationName());
}

void StartupManager::setServiceAutoStartEnabled(bool enabled)
{
    // Compared with the last polled value, not with a pending request, so writes repeated before
    // the next poll each send a request.
    if (enabled == d->serviceAutoStartEnabled)
        return;
    LOG_DEBUG << "setServiceAutoStartEnabled: " << enabled;
    WinUtils::changeServiceState(kServiceName, enabled ? WinUtils::ServiceAction::EnableAutostart
                                                       : WinUtils::ServiceAction::DisableAutostart);
}

void StartupManager::setServiceIsRunning(bool running)
{
    if (running == d->serviceIsRunning)
        return;
    LOG_DEBUG << "setServiceIsRunning: " << running;
    WinUtils::changeServiceState(kServiceName, running ? WinUtils::ServiceAction::Start : WinUtils::ServiceAction::Stop);
}

void StartupManager::refresh(bool notify)
{
    const bool appAutoStart =
        WinUtils::isAppAutostartEnabled(WinUtils::RegistryRoot::LocalMachine, QCoreApplication::applicationName());
    // A query that returns no value counts as false.
    const bool serviceAutoStart = WinUtils::isServiceAutoStart(kServiceName).value_or(false);
    const bool serviceRunning = WinUtils::isServiceRunning(kServiceName).value_or(false);

    // std::exchange stores the new value and returns the old one, so each flag means "changed
    // since the last poll"; values are stored even when notify is false.
    const bool appChanged = std::exchange(d->appAutoStartEnabled, appAutoStart) != appAutoStart;
    const bool autoStartChanged = std::exchange(d->serviceAutoStartEnabled, serviceAutoStart) != serviceAutoStart;
    const bool runningChanged = std::exchange(d->serviceIsRunning, serviceRunning) != serviceRunning;
    if (!notify)
        return;
    if (appChanged)
        emit appAutoStartEnabledChanged(appAutoStart);
    if (autoStartChanged)
        emit serviceAutoStartEnabledChanged(serviceAutoStart);
    if (runningChanged)
        emit serviceIsRunningChanged(serviceRunning);
}
