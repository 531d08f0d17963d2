import QtQuick 2.15
import QtQuick.Controls 2.15
import globals 1.0

ComboBox {
    id: root

    implicitWidth: 116
    implicitHeight: 32
    leftPadding: 11
    rightPadding: 11
    font.family: CGlobals.fontName
    font.pixelSize: 14

    background: Rectangle {
        radius: 4
        color: "#0FFFFFFF"
        border.width: 1
        border.color: "#66757575"
    }

    contentItem: CText {
        text: root.displayText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: Image {
        x: root.width - width - root.rightPadding
        y: (root.height - height) / 2
        source: "qrc:/DownArrow_12x12.png"
    }

    delegate: ItemDelegate {
        id: row
        width: root.width
        height: 42
        contentItem: CText {
            text: modelData
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 5
            anchors.rightMargin: 5
            anchors.topMargin: 3
            anchors.bottomMargin: 3
            radius: 4
            color: row.hovered ? "#3B3A40" : "transparent"
        }
    }

    popup: Popup {
        y: root.height + 1
        width: root.width
        implicitHeight: contentItem.implicitHeight
        padding: 0

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
        }

        background: Rectangle {
            radius: 4
            color: "#2E2C34"
            border.width: 1
            border.color: "#33000000"
        }
    }
}
