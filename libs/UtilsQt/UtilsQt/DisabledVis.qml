import QtQuick 2.15
import QtGraphicalEffects 1.15

// Placed inside an item, draws that item half transparent and grey while it is disabled.
Item {
    id: root

    property real desaturation: 1.0

    Component {
        id: desaturateEffect

        Desaturate {
            desaturation: root.desaturation
        }
    }

    Component.onCompleted: {
        var target = parent;
        if (!target)
            return;
        target.opacity = Qt.binding(function() { return target.enabled ? 1 : 0.5; });
        target.layer.enabled = Qt.binding(function() {
            return !target.enabled && target.width > 0 && target.height > 0;
        });
        target.layer.effect = desaturateEffect;
    }
}
