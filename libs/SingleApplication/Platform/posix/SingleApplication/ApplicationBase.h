#pragma once

// The system tray outside Windows goes through Qt Widgets, which needs a QApplication.
#include <QApplication>

using SingleApplicationBase = QApplication;
