import QtQuick 2.15
import globals 1.0

Item {
    id: root

    property alias placeholderText: placeholder.text
    property alias accessibleName: input.accessibleName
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

        property string accessibleName: ""

        objectName: root.objectName ? root.objectName + "Input" : ""
        anchors.fill: parent
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: input.accessibleName || placeholder.text
        Accessible.description: placeholder.text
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

    // An underline in the accent colour while the field has the focus from the keyboard or a click.
    Rectangle {
        objectName: "SearchFocusLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 2
        color: "#FF3363"
        visible: input.activeFocus
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        acceptedButtons: Qt.NoButton
    }
}
