import QtQuick 2.15

// The keyboard focus ring: an accent outline around `target` while it holds the active focus. Items that
// take the focus on a mouse click as well set `suppressed` for that case, so the mouse shows no ring.
Rectangle {
    id: root

    property Item target: parent
    property bool suppressed: false
    property real spacing: 3

    x: -spacing
    y: -spacing
    width: target ? target.width + 2 * spacing : 0
    height: target ? target.height + 2 * spacing : 0
    radius: 9
    color: "transparent"
    border.width: 2
    border.color: "#FF3363"
    visible: target !== null && target.activeFocus && !root.suppressed
}
