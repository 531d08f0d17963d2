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

    function createScreen(condition) {
        return createTemporaryObject(screenComponent, testCase, { "loadingCondition": condition })
    }

    function test_shortConditionKeepsScreenForMinimumTime() {
        const screen = createScreen(true)
        const start = Date.now()
        verify(screen.visible)
        wait(200)
        screen.loadingCondition = false
        verify(screen.visible, "hidden as soon as the condition dropped")
        wait(600)
        verify(screen.visible, "hidden before the minimum time")
        tryCompare(screen, "visible", false, 5000)
        verify(Date.now() - start >= screen.minimumVisibleDurationMs,
               "hidden after " + (Date.now() - start) + " ms")
    }

    function test_conditionTurningTrueAgainRestartsMinimumTime() {
        const screen = createScreen(true)
        wait(200)
        screen.loadingCondition = false
        wait(600)
        screen.loadingCondition = true
        const restart = Date.now()
        wait(100)
        screen.loadingCondition = false
        // The first period would end 1500 ms after creation, i.e. about 700 ms from here.
        wait(1000)
        verify(screen.visible, "the restart was not honoured")
        tryCompare(screen, "visible", false, 5000)
        verify(Date.now() - restart >= screen.minimumVisibleDurationMs)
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
        const screen = createScreen(true)
        const start = Date.now()
        compare(screen.dotsText, " ...")
        // 500 ms ticks: " ..." already has 4 characters, so the next texts are " " and " .".
        tryCompare(screen, "dotsText", " ", 2000)
        tryCompare(screen, "dotsText", " .", 2000)

        wait(Math.max(0, screen.minimumVisibleDurationMs + 200 - (Date.now() - start)))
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
