import QtQuick 2.15
import QtTest 1.15
import globals 1.0
import popups 1.0

TestCase {
    id: testCase
    name: "PopupView"
    when: windowShown
    visible: true
    width: 800
    height: 600

    // Declarations as the screens have them; the view finds `popupView` through this file's scope.
    CPopup {
        id: consentPopup
        name: "HOME_SCREEN_DATA_CONSENT_POPUP"
        popupContentFileName: "qrc:/popups/collection/CDataConsentPopup.qml"
        priority: CGlobals.dataConsentPriority
    }

    CPopup {
        id: aboutPopup
        name: "MAIN_SCREEN_ABOUT_POPUP"
        popupContentFileName: "qrc:/popups/collection/CAboutPopup.qml"
        priority: CGlobals.aboutPopupPriority
    }

    CPopup {
        id: brokenPopup
        name: "BROKEN_POPUP"
        popupContentFileName: "qrc:/popups/collection/CThereIsNoSuchPopup.qml"
        priority: 20
    }

    CPopup {
        id: revokePopup
        name: "MAIN_SCREEN_REVOKE_CONSENT_POPUP"
        popupContentFileName: "qrc:/popups/collection/CRevokeConsentPopup.qml"
        priority: CGlobals.revokeConsentPriority
    }

    CPopupView {
        id: popupView
        anchors.fill: parent
    }

    SignalSpy { id: consentShown; target: consentPopup; signalName: "shown" }
    SignalSpy { id: aboutShown; target: aboutPopup; signalName: "shown" }
    SignalSpy { id: brokenShown; target: brokenPopup; signalName: "shown" }

    function init() {
        popupView.closeAll()
        consentShown.clear()
        aboutShown.clear()
        brokenShown.clear()
    }

    function content() {
        return popupView.container ? popupView.container.item : null
    }

    function activeName() {
        return popupView.manager.activePopup.name
    }

    function test_emptyQueueShowsNothing() {
        verify(popupView.isHidden)
        verify(!popupView.isShown)
        verify(popupView.manager.activePopup.empty())
    }

    function test_shownCarriesLoadedContentWithItsRequest() {
        consentPopup.show()
        verify(popupView.isShown)
        compare(consentShown.count, 1)
        const loaded = consentShown.signalArguments[0][0]
        verify(loaded === content())
        compare(loaded.popupInfo.name, "HOME_SCREEN_DATA_CONSENT_POPUP")
        compare(popupView.container.objectName, "PopupContainer")
        verify(popupView.container.contentLoaded)
    }

    function test_higherPriorityReplacesAndReplacedOneReloadsAfresh() {
        consentPopup.show()
        const first = content()
        first.objectName = "first consent instance"

        aboutPopup.show()
        compare(activeName(), "MAIN_SCREEN_ABOUT_POPUP")
        compare(aboutShown.count, 1)
        verify(content().confirmButtonClicked !== undefined, "about content is not loaded")

        // "OK" closes the about popup; the consent popup comes back as a new instance from its file.
        content().confirmButtonClicked.connect(content().closePopup)
        content().confirmButtonClicked()
        compare(activeName(), "HOME_SCREEN_DATA_CONSENT_POPUP")
        compare(consentShown.count, 2)
        verify(content() !== null)
        verify(content().objectName !== "first consent instance", "the old content was reused")
        verify(content().allowButtonClicked !== undefined)
    }

    function test_contentThatFailsToLoadIsClosedAndNextShown() {
        consentPopup.show()
        consentShown.clear()
        ignoreWarning("Close popup with invalid content")
        brokenPopup.show()
        compare(brokenShown.count, 0, "shown emitted for content that did not load")
        compare(activeName(), "HOME_SCREEN_DATA_CONSENT_POPUP")
        compare(consentShown.count, 1)
        verify(popupView.container.contentLoaded)

        // It is gone from the queue, not just hidden.
        popupView.closeAll()
        verify(popupView.isHidden)
    }

    function test_emptyFileNameIsRefused() {
        const result = popupView.showPopup(testCase, "NO_FILE_POPUP", "", 5)
        compare(result, null)
        verify(popupView.manager.activePopup.empty())
        verify(popupView.isHidden)
    }

    function test_closingWaitingPopupKeepsItQueued() {
        aboutPopup.show()
        revokePopup.show()
        revokePopup.close()
        compare(activeName(), "MAIN_SCREEN_ABOUT_POPUP")
        aboutPopup.close()
        compare(activeName(), "MAIN_SCREEN_REVOKE_CONSENT_POPUP")
        verify(content().revokeConsentClicked !== undefined)
    }

    function test_closeAllHidesLayer() {
        aboutPopup.show()
        consentPopup.show()
        popupView.closeAll()
        verify(popupView.isHidden)
        compare(popupView.container, null)
    }

    function test_popupLayerSwallowsClicksOutsideContent() {
        let clicks = 0
        const below = Qt.createQmlObject('import QtQuick 2.15; MouseArea { anchors.fill: parent; z: -1 }', testCase)
        below.clicked.connect(function() { ++clicks })
        aboutPopup.show()
        mouseClick(testCase, 20, 20)
        compare(clicks, 0, "a click went through the popup layer")
        popupView.closeAll()
        mouseClick(testCase, 20, 20)
        compare(clicks, 1)
        below.destroy()
    }

    function test_contentClosesItselfThroughItsPopupInfo() {
        revokePopup.show()
        const panelButton = findChild(content(), "RevokeButton")
        verify(panelButton)
        content().revokeConsentClicked.connect(content().closePopup)
        mouseClick(panelButton)
        verify(popupView.isHidden)
    }
}
