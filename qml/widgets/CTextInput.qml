import QtQuick 2.15
import globals 1.0

Item {
    id: root

    property alias placeholderText: placeholder.text
    readonly property alias text: input.text
    readonly property alias inputItem: input

    function clear() {
        input.clear()
    }

    implicitWidth: 200
    implicitHeight: 28
    clip: true

    TextInput {
        id: input
        anchors.fill: parent
        anchors.margins: 1
        verticalAlignment: TextInput.AlignVCenter
        color: "#FFFFFF"
        selectionColor: "#804F4D5C"
        font.family: CGlobals.fontName
        font.pixelSize: 20
        font.weight: Font.DemiBold
        selectByMouse: true
        Keys.onEscapePressed: input.focus = false
    }

    CText {
        id: placeholder
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        visible: input.text.length === 0
        opacity: 0.7
        font.pixelSize: 20
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        acceptedButtons: Qt.NoButton
    }
}
