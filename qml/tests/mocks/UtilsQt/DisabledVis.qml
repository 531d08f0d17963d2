import QtQuick 2.15

// Stand-in for UtilsQt's DisabledVis: the parent is drawn half transparent while disabled.
Item {
    id: root

    property real desaturation: 1.0

    Binding {
        target: root.parent
        property: "opacity"
        value: root.parent && root.parent.enabled ? 1 : 0.5
    }
}
