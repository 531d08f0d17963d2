import QtQuick 2.15

Item {
    id: root

    signal clicked()

    implicitWidth: 56
    implicitHeight: 56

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

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
