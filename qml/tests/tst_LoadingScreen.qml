import QtQuick 2.15
import QtTest 1.15
import corvo 1.0
import globals 1.0
import popups 1.0
import screens 1.0

// The loading screen hides at the later of: the condition turning false, and the minimum showing time
// after the condition last turned true. Timers never fire early, so the checks below assert lower
// bounds exactly and leave generous room above.
TestCase {
    id: testCase
    name: "LoadingScreen"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: screenComponent
        CLoadingScreen {
            width: 800
            height: 600
        }
    }

    property real hiddenAt: 0

    // Records when the screen hid, so that the checks do not depend on how punctually the test itself
    // wakes up: the screen may hide late under load, never early.
    function createScreen(condition, properties) {
        hiddenAt = 0
        const screen = createTemporaryObject(screenComponent, testCase,
                                             Object.assign({ "loadingCondition": condition }, properties || {}))
        screen.visibleChanged.connect(function() {
            if (!screen.visible)
                testCase.hiddenAt = Date.now()
        })
        return screen
    }

    function test_shortConditionKeepsScreenForMinimumTime() {
        const start = Date.now()
        const screen = createScreen(true)
        verify(screen.visible)
        wait(200)
        screen.loadingCondition = false
        verify(screen.visible, "hidden as soon as the condition dropped")
        tryCompare(screen, "visible", false, 5000)
        verify(hiddenAt - start >= screen.minimumVisibleDurationMs, "hidden after " + (hiddenAt - start) + " ms")
    }

    function test_conditionTurningTrueAgainRestartsMinimumTime() {
        const start = Date.now()
        const screen = createScreen(true)
        wait(200)
        screen.loadingCondition = false
        wait(600)
        const restart = Date.now()
        screen.loadingCondition = true
        wait(100)
        screen.loadingCondition = false
        tryCompare(screen, "visible", false, 6000)
        // Hiding at the end of the first period (1500 ms after start) would come before this bound.
        verify(hiddenAt - restart >= screen.minimumVisibleDurationMs,
               "hidden " + (hiddenAt - restart) + " ms after the restart")
        verify(hiddenAt - start >= 800 + screen.minimumVisibleDurationMs)
    }

    function test_screenHidesWhenConditionDropsAfterMinimumTime() {
        const screen = createScreen(true)
        wait(screen.minimumVisibleDurationMs + 300)
        verify(screen.visible, "the condition still holds")
        screen.loadingCondition = false
        verify(!screen.visible, "should hide at once once the minimum time has passed")
    }

    function test_conditionFalseFromStartStillShowsMinimumTime() {
        // The screen starts visible; with the condition false from the start it still waits for the timer.
        const screen = createScreen(false)
        verify(screen.visible)
        tryCompare(screen, "visible", false, 5000)
    }

    function test_dotsAnimateWhileMinimumTimeRunsThenStop() {
        // A longer minimum time leaves room for the 500 ms ticks on a busy machine.
        const screen = createScreen(true, { "minimumVisibleDurationMs": 3000 })
        compare(screen.dotsText, " ...")
        // " ..." already has 4 characters, so the next texts are " " and " .".
        tryCompare(screen, "dotsText", " ", 2500)
        tryCompare(screen, "dotsText", " .", 2500)

        screen.minimumVisibleDurationMs = 300
        screen.loadingCondition = false
        screen.loadingCondition = true      // restarts the timer with the short time
        wait(800)
        const frozen = screen.dotsText
        wait(1200)
        compare(screen.dotsText, frozen, "dots kept moving after the minimum time")
        verify(screen.visible, "the condition still holds")
    }

    // ---- the failed-to-load popup declared on this screen ----

    CPopupView {
        id: popupView
        anchors.fill: parent
        z: 10
    }

    SignalSpy { id: urlSpy; target: CGlobals; signalName: "externalUrlRequested" }

    function test_failedToLoadPopupButtons_data() {
        return [
            { tag: "contact us", button: "ContactUsButton", urls: 1, resets: 0, closes: false },
            { tag: "try again", button: "TryAgainButton", urls: 0, resets: 1, closes: true }
        ]
    }

    function test_failedToLoadPopupButtons(data) {
        CGlobals.openUrlsExternally = false
        BackendInterface.reset()
        urlSpy.clear()
        const screen = createScreen(true)
        compare(screen.failedToLoadPopup.priority, 5)
        screen.failedToLoadPopup.show()
        compare(popupView.manager.activePopup.name, "LOAD_SCREEN_FAILED_POPUP")
        mouseClick(findChild(popupView.container.item, data.button))
        compare(urlSpy.count, data.urls)
        if (data.urls)
            compare(urlSpy.signalArguments[0][0], CGlobals.makerPageUrl("/support/"))
        compare(BackendInterface.resetErrorStateCalls, data.resets)
        compare(popupView.isHidden, data.closes)
        popupView.closeAll()
    }
}
