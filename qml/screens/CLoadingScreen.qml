import QtQuick 2.15
import corvo 1.0
import globals 1.0
import popups 1.0
import widgets 1.0

// Covers the window while the backend is not usable. Once shown it stays for at least
// minimumVisibleDurationMs, counted from the last time the condition turned true, so that a short
// hiccup does not flash the screen.
Rectangle {
    id: root

    property bool loadingCondition: true
    property int minimumVisibleDurationMs: 1500
    readonly property alias failedToLoadPopup: failedToLoadPopup
    readonly property alias dotsText: dots.text

    // The condition turned true: (re)start the minimum time and show.
    function restartMinimumTime() {
        internal.expired = false
        minimumTimer.restart()
        root.visible = true
    }

    // Hides once both the condition is false and the minimum time has passed.
    function hideIfDone() {
        if (!root.loadingCondition && internal.expired)
            root.visible = false
    }

    QtObject {
        id: internal
        property bool expired: false
    }

    onLoadingConditionChanged: {
        if (root.loadingCondition)
            restartMinimumTime()
        else
            hideIfDone()
    }
    // The screen is up from the start, so the first period starts at creation.
    Component.onCompleted: restartMinimumTime()

    implicitWidth: 800
    implicitHeight: 600
    color: "#1D1C21"
    visible: true

    Timer {
        id: minimumTimer
        interval: root.minimumVisibleDurationMs
        onTriggered: {
            internal.expired = true
            root.hideIfDone()
        }
    }

    Timer {
        interval: 500
        repeat: true
        running: minimumTimer.running
        onTriggered: dots.text = dots.text.length < 4 ? dots.text + "." : " "
    }

    CWindowDragArea {
        anchors.fill: parent
    }

    Image {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height
        fillMode: Image.PreserveAspectFit
        source: "qrc:/GlowGreen.png"
    }

    Image {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height
        fillMode: Image.PreserveAspectFit
        source: "qrc:/GlowRed.png"
    }

    Column {
        anchors.centerIn: parent
        width: parent.width / 2

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/Crown33x30.png"
        }

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/Logo244x54.png"
        }

        Item {
            width: 1
            height: 24
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter

            CText {
                text: CGlobals.translate("Loading")
                color: "#969696"
            }

            // Fixed width so that the word does not move while the dots change.
            CText {
                id: dots
                objectName: "LoadingDots"
                width: 24
                text: " ..."
                color: "#969696"
            }
        }
    }

    CPopup {
        id: failedToLoadPopup
        name: "LOAD_SCREEN_FAILED_POPUP"
        popupContentFileName: "qrc:/popups/collection/CLoadLocationsFailed.qml"
        priority: CGlobals.failedToLoadPopupPriority

        property var content: null

        onShown: function(popupContent) {
            content = popupContent
        }
    }

    Connections {
        target: failedToLoadPopup.content
        ignoreUnknownSignals: true

        function onContactUsClicked() {
            CGlobals.openMakerPage("/support/")
        }

        function onTryAgainClicked() {
            console.log("try again clicked")
            BackendInterface.resetErrorState()
            failedToLoadPopup.close()
        }
    }
}
