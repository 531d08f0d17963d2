#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

class StartupManager;

// When the program asks for the VPN service to run, and when it polls the machine state. Start-up
// creates one, right after the main window exists:
// - at once: tracking on; the service is asked to run unless the program was started to the tray;
// - the window becomes visible (normal, maximised, full screen): the service is asked to run if it is
//   not running, and tracking goes on; any other visibility switches tracking off;
// - the service is seen to stop: 2000 ms later, if it is still not running and the window can be seen,
//   it is asked to run; otherwise that is only logged.
// So the service is started only while the user can see the window. Without a window (the main QML file
// made none) the service is never started by these rules.
class ServiceStartRules : public QObject
{
    Q_OBJECT

public:
    static constexpr int recheckDelayMs = 2000;

    ServiceStartRules(StartupManager& startupManager, QWindow* window, bool trayMinimized, QObject* parent = nullptr);
    ~ServiceStartRules() override;

private:
    void onVisibilityChanged(QWindow::Visibility visibility);
    void onServiceIsRunningChanged(bool running);

    StartupManager& m_startupManager;
    QPointer<QWindow> m_window;
};
