#include "StartupManager/ServiceStartRules.h"

#include "StartupManager/StartupManager.h"

#include <ALog/ALog.h>

#include <QTimer>

// These records are part of the start-up story in the log, so they carry start-up's module name.
ALOG_MODULE("Main");

namespace {

bool userCanSee(QWindow::Visibility visibility)
{
    return visibility == QWindow::Windowed || visibility == QWindow::Maximized || visibility == QWindow::FullScreen;
}

void handleServiceStatus(StartupManager& startupManager, QWindow* window)
{
    LOG_DEBUG;
    if (startupManager.serviceIsRunning()) {
        LOG_DEBUG << "Service is running";
        return;
    }
    const QWindow::Visibility visibility = window ? window->visibility() : QWindow::Hidden;
    if (visibility != QWindow::Hidden && visibility != QWindow::Minimized) {
        LOG_DEBUG << "Service is not running, starting...";
        startupManager.setServiceIsRunning(true);
        return;
    }
    LOG_DEBUG << "Service is not running, but window is hidden";
}

} // namespace

ServiceStartRules::ServiceStartRules(StartupManager& startupManager, QWindow* window, bool trayMinimized,
                                     QObject* parent)
    : QObject(parent)
    , m_startupManager(startupManager)
    , m_window(window)
{
    if (m_window)
        connect(m_window, &QWindow::visibilityChanged, this, &ServiceStartRules::onVisibilityChanged);
    m_startupManager.setActiveEnvTracking(true);
    connect(&m_startupManager, &StartupManager::serviceIsRunningChanged, this,
            &ServiceStartRules::onServiceIsRunningChanged);
    if (m_window && !trayMinimized && !m_startupManager.serviceIsRunning())
        m_startupManager.setServiceIsRunning(true);
}

ServiceStartRules::~ServiceStartRules() = default;

void ServiceStartRules::onVisibilityChanged(QWindow::Visibility visibility)
{
    if (userCanSee(visibility)) {
        if (!m_startupManager.serviceIsRunning())
            m_startupManager.setServiceIsRunning(true);
        m_startupManager.setActiveEnvTracking(true);
    } else {
        m_startupManager.setActiveEnvTracking(false);
    }
}

void ServiceStartRules::onServiceIsRunningChanged(bool running)
{
    if (running)
        return;
    // The check is tied to the StartupManager, not to this object: it still runs if start-up tears the
    // rules down first, and never after the manager is gone.
    StartupManager* manager = &m_startupManager;
    QPointer<QWindow> window = m_window;
    QTimer::singleShot(recheckDelayMs, manager, [manager, window] { handleServiceStatus(*manager, window); });
}
