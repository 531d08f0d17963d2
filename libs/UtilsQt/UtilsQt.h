#pragma once

class QQmlEngine;

// Makes the QML module "UtilsQt" 1.0 available to `engine`: its import paths, its C++ types and the
// QML files compiled into the library. Call once, before the first QML file that imports it is loaded.
void registerUtilsQtTypes(QQmlEngine* engine);

namespace UtilsQt {

// The engine given to registerUtilsQtTypes, for objects that were not created by QML; null before.
QQmlEngine* engine();

} // namespace UtilsQt
