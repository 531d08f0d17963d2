#include "QmlUtils.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QmlUtils* g_instance = nullptr;

} // namespace

QmlUtils* QmlUtils::instance()
{
    if (!g_instance) {
        g_instance = new QmlUtils;
        // Kept for the rest of the process; released with the application object.
        qAddPostRoutine(&QmlUtils::destroyInstance);
    }
    return g_instance;
}

void QmlUtils::destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

QmlUtils::QmlUtils()
{
    applyExecutionState();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QmlUtils::~QmlUtils() = default;

bool QmlUtils::displayRequired() const
{
    return m_displayRequired;
}

void QmlUtils::setDisplayRequired(bool value)
{
    if (m_displayRequired == value)
        return;
    m_displayRequired = value;
    applyExecutionState();
    emit displayRequiredChanged();
}

bool QmlUtils::systemRequired() const
{
    return m_systemRequired;
}

void QmlUtils::setSystemRequired(bool value)
{
    if (m_systemRequired == value)
        return;
    m_systemRequired = value;
    applyExecutionState();
    emit systemRequiredChanged();
}

Qt::KeyboardModifiers QmlUtils::keyModifiers() const
{
    return m_keyModifiers;
}

QString QmlUtils::getEnvironmentVariable(const QString& name) const
{
    return QString::fromLatin1(qgetenv(name.toLatin1().constData()));
}

void QmlUtils::showWindow(QWindow* window)
{
    if (!window)
        return;

    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->setVisible(true);

#ifdef Q_OS_WIN
    // Windows refuses the foreground to a process the user is not working with, unless its thread
    // shares input with the thread that owns the foreground window for a moment.
    const auto handle = reinterpret_cast<HWND>(window->winId());
    ShowWindow(handle, SW_RESTORE);
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD ownThread = GetCurrentThreadId();
    AttachThreadInput(ownThread, foregroundThread, TRUE);
    BringWindowToTop(handle);
    AttachThreadInput(ownThread, foregroundThread, FALSE);
#else
    window->raise();
    window->requestActivate();
#endif
}

QPoint QmlUtils::cursorPosition() const
{
    return QCursor::pos();
}

bool QmlUtils::eventFilter(QObject* watched, QEvent* event)
{
    // Key events travel on from the window to the focused item; count them once, at the window.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType()) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (keyEvent->modifiers() != m_keyModifiers) {
            m_keyModifiers = keyEvent->modifiers();
            emit keyModifiersChanged();
        }
        if (event->type() == QEvent::KeyPress)
            emit keyPressed(keyEvent->key());
        else
            emit keyReleased(keyEvent->key());
    }
    return QObject::eventFilter(watched, event);
}

void QmlUtils::applyExecutionState() const
{
#ifdef Q_OS_WIN
    EXECUTION_STATE state = ES_CONTINUOUS;
    if (m_systemRequired)
        state |= ES_SYSTEM_REQUIRED;
    if (m_displayRequired)
        state |= ES_DISPLAY_REQUIRED;
    SetThreadExecutionState(state);
#endif
}
