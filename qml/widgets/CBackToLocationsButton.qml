import QtQuick 2.15
import globals 1.0

Item {
    id: root

    signal clicked()

    implicitWidth: 149
    implicitHeight: 36

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: mouseArea.containsMouse ? "#8043414E" : "transparent"
    }

    Row {
        anchors.centerIn: parent
        spacing: 8

        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/Left1.png"
        }

        CText {
            anchors.verticalCenter: parent.verticalCenter
            text: CGlobals.translate("Back to locations")
            color: "#B2FFFFFF"
        }
    }

    CClickArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        accessibleName: CGlobals.translate("Back to locations")
        onClicked: root.clicked()
    }
}
