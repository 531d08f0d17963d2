pragma Singleton
import QtQuick 2.15

QtObject {
    property bool activeEnvTracking: false
    property bool appAutoStartEnabled: false
    property bool serviceAutoStartEnabled: true
    property bool serviceIsRunning: true
}
