import QtQuick 2.15
import globals 1.0
import widgets 1.0

// Shared frame of the sub-menus on the right half: back button, title and the divider at 160 px.
// Content goes below the divider.
Item {
    id: root

    property string screenName: ""
    property alias title: titleText.text
    default property alias content: contentArea.data
    readonly property alias contentArea: contentArea
    signal backToLocationsClicked()

    implicitWidth: 400
    implicitHeight: 600

    CBackToLocationsButton {
        objectName: "BackToLocationsButton"
        x: 12
        y: 32
        onClicked: root.backToLocationsClicked()
    }

    CText {
        id: titleText
        x: 23
        y: 110
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }

    CDivider {
        id: divider
        y: 160
        width: parent.width
    }

    Item {
        id: contentArea
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
