#pragma once

#include <Analytics/Events/ZezadeEvent.h>

#include <QWindow>

// How the program's start-up code reports what the user does with the main window.
namespace GuiEvents {

// Queues a usage event of this type on the process's Analytics object; nothing when there is none.
void send(ZezadeEvent::Event type);

// For QWindow::visibilityChanged of the main window: queues GuiOpened when the window became windowed,
// maximised or full screen, and returns whether it did (i.e. whether the user can see the window now).
bool windowVisibilityChanged(QWindow::Visibility visibility);

} // namespace GuiEvents
