import QtQuick 2.15

// Root of every popup content. The popup view sets popupInfo when it loads the content.
Item {
    id: root

    property var popupInfo: null

    function closePopup() {
        popupView.closePopup(root.popupInfo)
    }
}
