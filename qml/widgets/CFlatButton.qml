import QtQuick 2.15

Item {
    id: root

    property alias ms: mouseArea
    property alias icon: iconImage
    property alias textItem: label
    property alias background: backgroundRect
    property alias text: label.text
    property int spacing: 8
    signal clicked()

    implicitWidth: 166
    implicitHeight: 30

    Rectangle {
        id: backgroundRect
        anchors.fill: parent
        radius: 4
        color: mouseArea.containsMouse ? "#8035333D" : "#8043414E"
        border.width: 1
        border.color: "#66757575"
    }

    Row {
        anchors.centerIn: parent
        spacing: iconImage.status === Image.Ready ? root.spacing : 0

        Image {
            id: iconImage
            anchors.verticalCenter: parent.verticalCenter
        }

        CText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    CClickArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        accessibleName: label.text
        onClicked: root.clicked()
    }
}
