import QtQuick 2.15

// A popup declaration. show() queues it in the window's popup view; shown() hands over the loaded content
// so that the declaring screen can react to its signals.
Item {
    id: root

    property string name: "UnnamedPopup"
    property string popupContentFileName: ""
    property int priority: 1

    signal shown(var popupContent)
    signal closed()

    function show() {
        internal.popupInfo = popupView.showPopup(root, root.name, root.popupContentFileName, root.priority)
    }

    function close() {
        if (internal.popupInfo)
            popupView.closePopup(internal.popupInfo)
    }

    QtObject {
        id: internal
        property var popupInfo: null
    }

    visible: false
}
