#pragma once

#include <QObject>

struct xcb_connection_t;

// A system tray that exists for the X clients of the display and does nothing else: it owns the tray
// selection of the first screen, so the tray icon finds a tray (it is never docked or drawn). Lets the
// tests run the tray icon with a tray and without one.
class FakeTrayHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    using QObject::QObject;
    ~FakeTrayHost() override;

    bool isRunning() const { return m_connection != nullptr; }

    Q_INVOKABLE bool start();
    Q_INVOKABLE void stop();

signals:
    void runningChanged();

private:
    xcb_connection_t* m_connection = nullptr;
    quint32 m_window = 0;
};
