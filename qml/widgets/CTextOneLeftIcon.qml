import QtQuick 2.15

Item {
    id: root

    property alias iconSource: icon.source
    property alias text: label.text
    property alias font: label.font
    property int spacing: 10

    implicitWidth: icon.width + root.spacing + label.implicitWidth
    implicitHeight: 20

    Image {
        id: icon
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
    }

    CText {
        id: label
        anchors.left: icon.right
        anchors.leftMargin: root.spacing
        anchors.verticalCenter: parent.verticalCenter
    }
}
