import QtQuick 2.15

Item {
    id: root

    property alias source: image.source
    signal clicked()

    implicitWidth: 48
    implicitHeight: 48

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
