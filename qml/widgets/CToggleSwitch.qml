import QtQuick 2.15

// Never changes its own state: the owner flips the bound value on clicked(), so the switch always shows
// the real setting (which may follow with a delay, or not at all).
Item {
    id: root

    property bool checkedValue: false
    property alias accessibleName: area.accessibleName
    signal clicked()

    readonly property int _padding: 4

    implicitWidth: 40
    implicitHeight: 20

    Rectangle {
        id: track
        anchors.fill: parent
        radius: 10
        color: root.checkedValue ? "#5DDFA1" : "transparent"
        border.width: root.checkedValue ? 0 : 1
        border.color: "#9AFFFFFF"
    }

    Rectangle {
        id: knob
        width: root.height * 0.7
        height: width
        radius: width / 2
        anchors.verticalCenter: parent.verticalCenter
        x: root.checkedValue ? root.width - width - root._padding : root._padding
        color: root.checkedValue ? "#000000" : "#9AFFFFFF"

        Behavior on x {
            NumberAnimation { duration: 300 }
        }
    }

    CClickArea {
        id: area
        anchors.fill: parent
        accessibleRole: Accessible.CheckBox
        Accessible.checkable: true
        Accessible.checked: root.checkedValue
        focusRing.radius: height / 2 + 3
        onClicked: root.clicked()
    }
}
