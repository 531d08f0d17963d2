import QtQuick 2.15
import QtTest 1.15
import corvo 1.0
import components 1.0
import screens 1.0

// The connect button's backdrop (animation states, transitions, hit test), the connect action and the
// connection panel that follows the animation.
TestCase {
    id: testCase
    name: "Backdrop"
    when: windowShown
    visible: true
    width: 800
    height: 600

    function goToHomeScreen() {}
    function goToMainScreen() {}

    Component {
        id: backgroundComponent
        CMainScreenBackground {
            width: 400
            height: 600
        }
    }

    Component {
        id: menuComponent
        CConnectionMenu {
            width: 352
        }
    }

    Component {
        id: screenComponent
        CMainScreen {
            width: 800
            height: 600
        }
    }

    // Every animation state taken, with the ON button's opacity at that moment, and the transition runs.
    Component {
        id: recorderComponent
        QtObject {
            id: rec
            property var target: null
            property var states: []
            property int toOnRuns: 0
            property int toOffRuns: 0
            property var toOn: null
            property var toOff: null

            onTargetChanged: {
                rec.toOn = findChild(rec.target, "TransitionToConnected")
                rec.toOff = findChild(rec.target, "TransitionFromConnected")
            }

            property Connections stateWatch: Connections {
                target: rec.target
                function onAnimationStateChanged() {
                    rec.states.push(rec.target.animationState + "@" + findChild(rec.target, "ButtonOn").opacity)
                }
            }
            property Connections toOnWatch: Connections {
                target: rec.toOn
                function onRunningChanged() { rec.toOnRuns += rec.toOn.running ? 1 : 0 }
            }
            property Connections toOffWatch: Connections {
                target: rec.toOff
                function onRunningChanged() { rec.toOffRuns += rec.toOff.running ? 1 : 0 }
            }
        }
    }

    property var recording: null
    function recorder() { return recording }

    function createBackground() {
        const background = createTemporaryObject(backgroundComponent, testCase)
        verify(background)
        recording = createTemporaryObject(recorderComponent, testCase, { "target": background })
        return background
    }

    function cleanup() {
        recording = null
        BackendInterface.reset()
    }

    function test_initialState() {
        const background = createBackground()
        compare(background.animationState, "DISCONNECTED")
        verify(!findChild(background, "SpinnerAnimation").running)
        compare(findChild(background, "ButtonOff").opacity, 1)
        compare(findChild(background, "ButtonOn").opacity, 0)
        compare(findChild(background, "RegionMap").opacity, 0)
    }

    function test_statesAndSpinner_data() {
        return [
            { tag: "connecting", state: VCT.State.Connecting, name: "CONNECTING", spinning: true },
            { tag: "disconnecting", state: VCT.State.Disconnecting, name: "DISCONNECTING", spinning: true },
            { tag: "reconnecting", state: VCT.State.Reconnecting, name: "RECONNECTING", spinning: true },
            { tag: "disconnected", state: VCT.State.Disconnected, name: "DISCONNECTED", spinning: false },
        ]
    }

    // Between the four states other than CONNECTED there is no transition: the spinner only starts.
    function test_statesAndSpinner(data) {
        const background = createBackground()
        background.connectionState = data.state
        compare(background.animationState, data.name)
        compare(findChild(background, "SpinnerAnimation").running, data.spinning)
        compare(recorder().toOnRuns + recorder().toOffRuns, 0)
    }

    function test_changesDuringTransition_data() {
        return [
            // The ON button is fully shown (the first transition ran to its end) before the next state.
            { tag: "disconnected within 600 ms", during: [VCT.State.Disconnected],
              states: ["CONNECTED@0", "DISCONNECTED@1"], toOffRuns: 1 },
            { tag: "only the latest state counts",
              during: [VCT.State.Connecting, VCT.State.Disconnecting, VCT.State.Reconnecting],
              states: ["CONNECTED@0", "RECONNECTING@1"], toOffRuns: 1 },
            { tag: "back to connected: nothing more", during: [VCT.State.Disconnected, VCT.State.Connected],
              states: ["CONNECTED@0"], toOffRuns: 0 },
        ]
    }

    function test_changesDuringTransition(data) {
        const background = createBackground()
        background.connectionState = VCT.State.Connected
        compare(background.animationState, "CONNECTED")
        verify(recorder().toOn.running)
        // Set without returning to the event loop: the transition cannot have ended meanwhile.
        for (let i = 0; i < data.during.length; ++i)
            background.connectionState = data.during[i]
        compare(background.animationState, "CONNECTED", "a running transition is never interrupted")
        verify(recorder().toOn.running)
        tryVerify(function() { return !recorder().toOn.running && !recorder().toOff.running }, 3000)
        compare(recorder().states, data.states)
        compare(recorder().toOnRuns, 1)
        compare(recorder().toOffRuns, data.toOffRuns)
    }

    function test_transitionLooks() {
        const background = createBackground()
        background.connectionRegion = "Asia"
        background.connectionState = VCT.State.Connected
        const map = findChild(background, "RegionMap")
        tryVerify(function() { return !recorder().toOn.running }, 3000)
        compare(findChild(background, "ButtonOn").opacity, 1)
        compare(findChild(background, "ButtonOff").opacity, 0)
        compare(findChild(background, "BackdropOn").opacity, 1)
        compare(findChild(background, "BackdropOff").opacity, 0)
        verify(findChild(background, "ButtonOn").z > findChild(background, "ButtonOff").z)
        compare(map.opacity, 1)
        compare(map.rotation, 0)
        compare(map.source, "qrc:/regions/asia.png")
        compare(map.status, Image.Ready)

        background.connectionState = VCT.State.Disconnecting
        compare(background.animationState, "DISCONNECTING")
        verify(findChild(background, "ButtonOff").z > findChild(background, "ButtonOn").z)
        tryVerify(function() { return !recorder().toOff.running }, 3000)
        compare(findChild(background, "ButtonOff").opacity, 1)
        compare(findChild(background, "ButtonOn").opacity, 0)
        compare(map.opacity, 0)
        compare(map.rotation, -120)
    }

    function test_emptyRegionShowsNoMap() {
        const background = createBackground()
        background.connectionRegion = ""
        background.connectionState = VCT.State.Connected
        const map = findChild(background, "RegionMap")
        verify(!map.visible)
        compare(map.source, "")
        tryVerify(function() { return !recorder().toOn.running }, 3000)
        verify(!map.visible)
    }

    function test_hitTestAndCursor() {
        const background = createBackground()
        const button = findChild(background, "ConnectButton")
        const clicks = createTemporaryQmlObject("import QtTest 1.15; SignalSpy { signalName: 'connectButtonClicked' }",
                                                testCase)
        clicks.target = background
        verify(button.width > 60)

        mouseMove(button, 3, 3)
        compare(button.cursorShape, Qt.ArrowCursor, "corner of the image, outside the circle")
        mouseClick(button, 3, 3)
        compare(clicks.count, 0)
        mouseClick(button, button.width - 4, button.height - 4)
        compare(clicks.count, 0)

        mouseMove(button, button.width / 2, button.height / 2)
        compare(button.cursorShape, Qt.PointingHandCursor)
        mouseClick(button, button.width / 2, button.height / 2)
        compare(clicks.count, 1)
        mouseClick(button, button.width / 2, 3)     // near the edge, inside the circle
        compare(clicks.count, 2)
    }

    function test_connectActionOnServiceState_data() {
        return [
            { tag: "disconnected: connect to the selected location", state: VCT.State.Disconnected, expected: "US" },
            { tag: "connecting: disconnect", state: VCT.State.Connecting, expected: "" },
            { tag: "connected: disconnect", state: VCT.State.Connected, expected: "" },
            { tag: "reconnecting: disconnect", state: VCT.State.Reconnecting, expected: "" },
            { tag: "disconnecting: nothing", state: VCT.State.Disconnecting, expected: "untouched" },
            { tag: "outside the circle: nothing", state: VCT.State.Disconnected, corner: true, expected: "untouched" },
        ]
    }

    function test_connectActionOnServiceState(data) {
        const screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        tryCompare(screen.countryListPage, "selectedCountry", "US")
        BackendInterface.vpnStatus = BackendInterface.status({ "state": data.state })
        BackendInterface.targetLocation = "untouched"
        mouseClick(screen.optionsButton)
        verify(screen.optionsList.visible)

        const button = findChild(screen.background, "ConnectButton")
        if (data.corner)
            mouseClick(button, 2, 2)
        else
            mouseClick(button)
        compare(BackendInterface.targetLocation, data.expected)
        if (!data.corner)
            verify(!screen.optionsList.visible, "the click closes the options menu")
    }

    // The panel follows the animation: "Connected" stays until the transition into it has ended.
    function test_panelFollowsAnimation() {
        const screen = createTemporaryObject(screenComponent, testCase)
        verify(screen)
        const menu = findChild(screen, "ConnectionMenu")
        const toOn = findChild(screen.background, "TransitionToConnected")
        BackendInterface.vpnStatus = BackendInterface.status({ "state": VCT.State.Connected, "statusReady": true,
                                                               "statusIp": "10.8.0.2", "lockedLocation": "US",
                                                               "connectionDuration": "00:00:03" })
        compare(menu.connectionState, VCT.State.Connected)
        BackendInterface.vpnStatus = BackendInterface.status({ "state": VCT.State.Disconnected })
        verify(toOn.running)
        compare(menu.connectionState, VCT.State.Connected)
        compare(findChild(menu, "StatusText").text, "")
        tryVerify(function() { return !toOn.running }, 3000)
        tryCompare(menu, "connectionState", VCT.State.Disconnected)
        compare(findChild(menu, "StatusText").text, "Disconnected")
    }

    function test_panelTexts_data() {
        return [
            { tag: "disconnected", state: VCT.State.Disconnected, status: "Disconnected" },
            { tag: "connecting", state: VCT.State.Connecting, status: "Connecting..." },
            { tag: "disconnecting", state: VCT.State.Disconnecting, status: "Disconnecting..." },
            { tag: "reconnecting", state: VCT.State.Reconnecting, status: "Reconnecting..." },
            { tag: "connected", state: VCT.State.Connected, status: "" },
        ]
    }

    function test_panelTexts(data) {
        const menu = createTemporaryObject(menuComponent, testCase,
                                           { "hostIp": "203.0.113.7", "hostCountryIso": "DE", "assignedIp": "10.8.0.2",
                                             "elapsedStr": "00:01:02" })
        menu.connectionState = data.state
        const connected = data.state === VCT.State.Connected
        compare(findChild(menu, "StatusText").text, data.status)
        tryCompare(findChild(menu, "ConnectedView"), "width", connected ? menu.width : 0, 5000)
        compare(findChild(menu, "HostFlag").visible, !connected)
        if (connected) {
            compare(findChild(menu, "ElapsedText").text, "00:01:02")
            compare(findChild(menu, "AssignedIpText").text, "10.8.0.2")
        } else {
            compare(findChild(menu, "HostIpText").text, "203.0.113.7")
            compare(findChild(menu, "HostFlag").iso, "DE")
        }
    }

    function test_panelWithoutAddress() {
        const menu = createTemporaryObject(menuComponent, testCase)
        compare(findChild(menu, "HostIpText").text, "")
        const flag = findChild(menu, "HostFlag")
        verify(flag.visible)
        compare(flag.iso, "")
        tryVerify(function() { return flag.children[0].status === Image.Ready })
        compare(String(flag.children[0].source), flag.unknownFlag)
    }
}
