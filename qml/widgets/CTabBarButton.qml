import QtQuick 2.15
import QtQuick.Controls 1.0 as Controls1
import globals 1.0

Item {
    id: root

    property bool checked: false
    property Controls1.ExclusiveGroup exclusiveGroup: null
    property alias text: label.text
    signal clicked()

    function setChecked() {
        root.checked = true
    }

    onExclusiveGroupChanged: {
        if (exclusiveGroup)
            exclusiveGroup.bindCheckable(root)
    }

    implicitWidth: 160
    implicitHeight: 32
    activeFocusOnTab: true

    onActiveFocusChanged: {
        if (!root.activeFocus)
            internal.focusedByMouse = false
    }

    QtObject {
        id: internal
        property bool focusedByMouse: false
    }

    Accessible.role: Accessible.PageTab
    Accessible.name: root.text
    Accessible.checkable: true
    Accessible.checked: root.checked
    Accessible.onPressAction: root.clicked()
    Keys.onPressed: function(event) {
        if (CGlobals.isPressKey(event)) {
            event.accepted = true
            root.clicked()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: root.checked ? "#804F4D5C" : (mouseArea.containsMouse ? "#8043414E" : "transparent")
    }

    CText {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.weight: root.checked ? Font.DemiBold : Font.Normal
        color: root.checked ? "#FFFFFF" : "#B2FFFFFF"
    }

    CFocusRing {
        spacing: -1
        radius: 7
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
