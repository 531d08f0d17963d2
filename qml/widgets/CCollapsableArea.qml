import QtQuick 2.15

// A heading with a fold-out content. Note the sense of `collapsed`: false (the default) shows only the
// heading, true shows the content as well.
Item {
    id: root

    property bool collapsed: false
    property int headingHeight: 20
    property alias headingText: heading.text
    readonly property bool animationRunning: heightAnimation.running
    default property alias content: contentColumn.data

    function toggle() {
        root.collapsed = !root.collapsed
    }

    QtObject {
        id: internal
        property bool completed: false
    }

    Component.onCompleted: internal.completed = true

    implicitWidth: 200
    height: root.collapsed ? root.headingHeight + contentColumn.height : root.headingHeight
    clip: true

    Behavior on height {
        enabled: internal.completed
        NumberAnimation {
            id: heightAnimation
            duration: 300
        }
    }

    Column {
        width: root.width

        Item {
            width: parent.width
            height: root.headingHeight

            CText {
                id: heading
                anchors.left: parent.left
                anchors.right: arrow.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }

            Image {
                id: arrow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                source: root.collapsed ? "qrc:/DownArrow.png" : "qrc:/UpArrow.png"
            }

            CClickArea {
                anchors.fill: parent
                accessibleName: heading.text
                Accessible.checkable: true
                Accessible.checked: root.collapsed
                onClicked: root.toggle()
            }
        }

        Column {
            id: contentColumn
            width: parent.width
        }
    }
}
