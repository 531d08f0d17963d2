#include "QmlUtils.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QWindow>

#include <WinUtils/Platform/System.h>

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

    // Windows refuses the foreground to a process the user is not working with; the platform layer gets
    // around that. Elsewhere Qt's own raise and activation do.
    if (!WinPlatform::restoreAndBringToFront(static_cast<std::uintptr_t>(window->winId()))) {
        window->raise();
        window->requestActivate();
    }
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
    namespace State = WinPlatform::ExecutionState;
    std::uint32_t state = State::Continuous;
    if (m_systemRequired)
        state |= State::SystemRequired;
    if (m_displayRequired)
        state |= State::DisplayRequired;
    WinPlatform::setThreadExecutionState(state);
}
