import QtQuick 2.15
import QtGraphicalEffects 1.15

// A live blurred copy of the part of `sourceItem` that lies under this item, optionally clipped to a
// rounded rectangle: the frosted-glass look behind the panels of the main screen.
Item {
    id: root

    property Item sourceItem: null
    property real blurRadius: 12
    property real cornerRadius: 0

    ShaderEffectSource {
        id: copy
        anchors.fill: parent
        sourceItem: root.sourceItem
        sourceRect: {
            // Re-evaluated whenever this item moves or resizes.
            void (root.x + root.y + root.width + root.height)
            return root.sourceItem ? root.mapToItem(root.sourceItem, 0, 0, root.width, root.height)
                                   : Qt.rect(0, 0, 0, 0)
        }
        live: true
        visible: false
    }

    FastBlur {
        id: blur
        anchors.fill: parent
        source: copy
        radius: root.blurRadius
        visible: root.cornerRadius <= 0
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: root.cornerRadius
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        visible: root.cornerRadius > 0
        source: blur
        maskSource: mask
    }
}
