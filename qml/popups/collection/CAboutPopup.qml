import QtQuick 2.15
import globals 1.0

CConfirmPopup {
    headerText: CGlobals.translate("About %1").arg(Qt.application.name)
    bodyText: CGlobals.translate("Version %1").arg(Qt.application.version)
    confirmButtonText: CGlobals.translate("OK")
}
