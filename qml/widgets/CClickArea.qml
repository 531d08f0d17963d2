import QtQuick 2.15
import globals 1.0

// A mouse area that is a button for the keyboard and for assistive technology as well: Tab reaches it,
// Enter or Space emit clicked() as a click does (without a mouse event), and it draws the focus ring.
MouseArea {
    id: root

    property string accessibleName: ""
    property int accessibleRole: Accessible.Button
    property alias focusRing: ring

    function press() {
        root.clicked(null)
    }

    cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    activeFocusOnTab: true

    Accessible.role: root.accessibleRole
    Accessible.name: root.accessibleName
    Accessible.onPressAction: root.press()
    Keys.onPressed: function(event) {
        if (CGlobals.isPressKey(event)) {
            event.accepted = true
            root.press()
        }
    }

    CFocusRing {
        id: ring
        radius: 6
    }
}
