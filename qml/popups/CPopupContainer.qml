import QtQuick 2.15
import widgets 1.0

// Hosts one popup content over a dimmed window. Clicks outside the content are swallowed by the drag
// area, so nothing under the popup reacts while the window can still be moved.
FocusScope {
    id: root

    objectName: "PopupContainer"

    property string source: ""
    property var args: null
    readonly property bool contentLoaded: contentLoader.status === Loader.Ready
    readonly property alias item: contentLoader.item

    function tryLoad() {
        if (!root.source || !root.args || contentLoader.source.toString() !== "")
            return
        contentLoader.setSource(root.source, root.args)
        root.forceActiveFocus()
    }

    onSourceChanged: tryLoad()
    onArgsChanged: tryLoad()
    Component.onCompleted: tryLoad()

    Rectangle {
        anchors.fill: parent
        color: "#000000"
        opacity: 0.5
    }

    CWindowDragArea {
        anchors.fill: parent
        hoverEnabled: true
    }

    Loader {
        id: contentLoader
        anchors.fill: parent
        focus: true
    }
}
