import QtQuick 2.15
import QtQuick.Controls 1.0 as Controls1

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

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
