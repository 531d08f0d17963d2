import QtQuick 2.15
import globals 1.0

// The "..." button of the options menu. The menu is open while the button holds the focus and `menuOpen`
// is set: a click does both at once, the keyboard reaches the button with Tab and opens it with Enter.
Item {
    id: root

    property bool menuOpen: false
    signal clicked()

    QtObject {
        id: internal
        property bool focusedByMouse: false
    }

    implicitWidth: 56
    implicitHeight: 56
    activeFocusOnTab: true

    onActiveFocusChanged: {
        if (!root.activeFocus) {
            root.menuOpen = false
            internal.focusedByMouse = false
        }
    }

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: CGlobals.translate("Options")
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 7
        opacity: 0.5
        color: mouseArea.containsMouse ? "#43414E" : "#35333F"
    }

    CText {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -8
        text: "..."
        font.pixelSize: 30
    }

    CFocusRing {
        suppressed: internal.focusedByMouse
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: internal.focusedByMouse = !root.activeFocus || internal.focusedByMouse
        onClicked: root.clicked()
    }
}
