import QtQuick 2.15
import globals 1.0
import widgets 1.0

// Shown in place of the list when a search matches nothing.
Item {
    id: root

    signal clearResultsButtonClicked()

    implicitWidth: 400
    implicitHeight: 400

    Image {
        id: icon
        anchors.horizontalCenter: parent.horizontalCenter
        y: 120 + 24
        source: "qrc:/Where3.png"
    }

    CText {
        id: message
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: icon.bottom
        anchors.topMargin: 24
        text: CGlobals.translate("We didn't find this location")
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }

    Rectangle {
        objectName: "ClearSearchButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: message.bottom
        anchors.topMargin: 24
        width: 118
        height: 30
        radius: 4
        color: "#12FFFFFF"

        CText {
            anchors.centerIn: parent
            text: CGlobals.translate("Clear search")
        }

        CClickArea {
            anchors.fill: parent
            accessibleName: CGlobals.translate("Clear search")
            onClicked: root.clearResultsButtonClicked()
        }
    }
}
