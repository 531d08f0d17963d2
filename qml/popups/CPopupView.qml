import QtQuick 2.15
import corvo 1.0

// The modal layer over the whole window. Shows the content of the head of the popup queue, one at a time.
Item {
    id: root

    objectName: "PopupView"

    readonly property bool isShown: loader.active && loader.status === Loader.Ready
    readonly property bool isHidden: !isShown
    readonly property alias manager: manager
    readonly property alias container: loader.item

    function showPopup(owner, name, popupContentFileName, priority) {
        if (!popupContentFileName) {
            console.error("popupContentFileName cannot be empty")
            return null
        }
        const popupInfo = manager.create(name, popupContentFileName, priority)
        internal.owners[name] = owner
        manager.show(popupInfo)
        return popupInfo
    }

    function closePopup(popupInfo) {
        manager.close(popupInfo)
    }

    function closeAll() {
        manager.closeAll()
    }

    QtObject {
        id: internal

        // Popup name -> the declaration that asked for it; a later request of the same name takes over.
        property var owners: ({})

        function onActivePopupChanged() {
            const popupInfo = manager.activePopup
            if (popupInfo.empty()) {
                console.log("hide popup")
                loader.source = ""
                loader.active = false
                return
            }

            const owner = owners[popupInfo.name]
            console.log("show popup", popupInfo.toString(), owner)
            // Every activation loads the content afresh, also for a popup that was pre-empted and returns.
            // (the loader ignores a source equal to the current one, hence the reset).
            loader.source = ""
            loader.active = true
            loader.setSource("qrc:/popups/CPopupContainer.qml",
                             { "source": popupInfo.popupQmlFileName, "args": { "popupInfo": popupInfo } })

            if (!loader.item || !loader.item.contentLoaded) {
                console.warn("Close popup with invalid content")
                manager.close(popupInfo)
                return
            }

            // The popup takes the keyboard from what it covers.
            loader.forceActiveFocus()

            if (owner && typeof owner.shown === "function") {
                console.log("emit shown for popup", owner)
                owner.shown(loader.item.item)
            }
        }
    }

    PopupManager {
        id: manager
        onActivePopupChanged: internal.onActivePopupChanged()
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        Keys.onEscapePressed: root.closePopup(manager.activePopup)
    }
}
