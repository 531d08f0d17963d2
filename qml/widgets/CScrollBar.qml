import QtQuick 2.15

// Shows where a flickable is scrolled to. Display only: it cannot be dragged.
Item {
    id: root

    property Flickable target: null

    QtObject {
        id: internal
        readonly property bool contentTaller: root.target !== null && root.target.contentHeight > root.target.height
        readonly property real heightRatio: root.target !== null && root.target.contentHeight > 0
                                            ? root.target.visibleArea.heightRatio : 1
        readonly property real handleHeight: Math.min(root.height, heightRatio * root.height)
        readonly property real handleY: (!contentTaller || handleHeight >= root.height)
                                        ? 0 : root.target.visibleArea.yPosition * root.height
    }

    implicitWidth: 12
    implicitHeight: 200
    visible: internal.contentTaller

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: "#2E2D34"
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 3
        anchors.rightMargin: 3
        y: internal.handleY
        height: internal.handleHeight
        radius: 7
        color: "#8BFFFFFF"
    }
}
