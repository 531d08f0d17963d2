import QtQuick 2.15
import QtQuick.Window 2.15

// Drags the frameless window from any empty spot. Taking focus on press closes an open options menu.
MouseArea {
    id: root

    QtObject {
        id: internal
        property bool moveStarted: false
    }

    onPressed: {
        root.forceActiveFocus()
        internal.moveStarted = false
    }
    onPositionChanged: {
        if (!root.pressed || internal.moveStarted)
            return
        internal.moveStarted = true
        if (root.Window.window)
            root.Window.window.startSystemMove()
    }
    onReleased: internal.moveStarted = false
    onCanceled: internal.moveStarted = false
}
