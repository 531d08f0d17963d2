/*
 * Turns main-window visibility changes and event types into ZezadeEvent usage events queued on the
 * global Analytics object.
 */
#include <Analytics/GuiEvents.h>

#include <Analytics/Analytics.h>

#include <memory>

namespace GuiEvents {

void send(ZezadeEvent::Event type)
{
    // When instance() yields null, the event is dropped rather than queued.
    if (Analytics* analytics = Analytics::instance())
        analytics->send(std::make_shared<ZezadeEvent>(type));
}

bool windowVisibilityChanged(QWindow::Visibility visibility)
{
    switch (visibility) {
    case QWindow::Windowed:
    case QWindow::Maximized:
    case QWindow::FullScreen:
        send(ZezadeEvent::GuiOpened);
        return true;
    case QWindow::Hidden:
    case QWindow::AutomaticVisibility:
    case QWindow::Minimized:
        break;
    }
    return false;
}

} // namespace GuiEvents
