pragma Singleton
import QtQuick 2.15

// Stand-in for UtilsQt's QmlUtils: environment and cursor are whatever the test sets.
QtObject {
    property var environment: ({})
    property point cursor: Qt.point(0, 0)

    function getEnvironmentVariable(name) {
        const value = environment[name]
        return value === undefined ? "" : String(value)
    }

    function cursorPosition() {
        return cursor
    }
}
