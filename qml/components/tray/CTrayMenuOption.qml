import QtQuick 2.15
import globals 1.0
import widgets 1.0

Item {
    id: root

    property alias text: label.text
    // The entry the keyboard is on.
    readonly property bool current: area.activeFocus
    signal clicked()

    function makeCurrent() {
        area.forceActiveFocus(Qt.TabFocusReason)
    }

    width: 238
    height: 40

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 7
        color: "#8043414E"
        visible: root.enabled && area.containsMouse
    }

    CText {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 44
        anchors.rightMargin: 16
        anchors.topMargin: 9
        anchors.bottomMargin: 11
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: root.enabled ? "#FFFFFF" : "#5DFFFFFF"
    }

    // A disabled item receives no mouse events, so a click on a disabled entry does nothing.
    CClickArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        accessibleName: label.text
        accessibleRole: Accessible.MenuItem
        focusRing.spacing: -4
        onClicked: root.clicked()
    }
}
