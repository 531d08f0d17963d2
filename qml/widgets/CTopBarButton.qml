import QtQuick 2.15
import globals 1.0

Item {
    id: root

    property alias source: image.source
    property string accessibleName: ""
    signal clicked()

    implicitWidth: 48
    implicitHeight: 48
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleName
    Accessible.onPressAction: root.clicked()
    Keys.onPressed: function(event) {
        if (CGlobals.isPressKey(event)) {
            event.accepted = true
            root.clicked()
        }
    }

    CFocusRing {
        spacing: -6
    }

    Image {
        id: image
        anchors.centerIn: parent
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
