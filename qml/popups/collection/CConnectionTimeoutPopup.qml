import QtQuick 2.15
import globals 1.0

CConfirmPopup {
    id: root

    headerText: CGlobals.translate("Connection timeout")
    bodyText: CGlobals.translate("There was an error connecting to this location. Please retry or change the desired location.")
    confirmButtonText: CGlobals.translate("Close")
    onConfirmButtonClicked: root.closePopup()
}
