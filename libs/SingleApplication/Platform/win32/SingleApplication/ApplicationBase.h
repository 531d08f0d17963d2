#pragma once

// Windows: the tray is the system's own, so the application object needs no Qt Widgets.
#include <QGuiApplication>

using SingleApplicationBase = QGuiApplication;
