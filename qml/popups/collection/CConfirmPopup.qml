import QtQuick 2.15
import globals 1.0
import widgets 1.0

CPopupBase {
    id: root

    property alias headerText: header.text
    property alias bodyText: body.text
    property alias confirmButtonText: buttonText.text
    signal confirmButtonClicked()

    Rectangle {
        id: panel
        objectName: "ConfirmPanel"
        anchors.centerIn: parent
        width: 400
        height: 208
        radius: 10
        color: "#202020"
        clip: true

        Rectangle {
            id: top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 127
            radius: 10
            color: "#2C2C2C"

            // Square off the lower corners of the top area; only the panel's outer corners are round.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }

            CText {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 24
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            CText {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.topMargin: 12
                anchors.bottomMargin: 23
                lineHeightMode: Text.FixedHeight
                lineHeight: 20
                wrapMode: Text.WordWrap
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: top.bottom
            height: 1
            color: "#000000"
            opacity: 0.1
        }

        Rectangle {
            id: button
            objectName: "ConfirmButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: top.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 24
            radius: 3
            color: buttonArea.containsMouse ? "#8043414E" : "#2C2C2C"
            border.width: 1
            border.color: "#19FFFFFF"

            CText {
                id: buttonText
                anchors.centerIn: parent
            }

            CClickArea {
                id: buttonArea
                anchors.fill: parent
                hoverEnabled: true
                accessibleName: buttonText.text
                onClicked: root.confirmButtonClicked()
            }
        }
    }

    Rectangle {
        anchors.fill: panel
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: "#66757575"
    }
}
