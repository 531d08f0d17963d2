import QtQuick 2.15
import QtTest 1.15
import UtilsQt 1.0

// The scene is the root, so that the items are drawn and can be grabbed.
Item {
    width: 200
    height: 100

    Rectangle {
        id: host
        width: 40
        height: 40
        color: "red"
        enabled: false

        DisabledVis {}
    }

    Rectangle {
        id: emptyHost
        x: 100
        width: 0
        height: 40
        enabled: false

        DisabledVis {}
    }

    TestCase {
        name: "DisabledVis"
        when: windowShown

        function cleanup() {
            host.enabled = false;
        }

        function test_halfTransparentWhileDisabled() {
            compare(host.opacity, 0.5);
            verify(host.layer.enabled);

            host.enabled = true;
            compare(host.opacity, 1);
            verify(!host.layer.enabled);

            host.enabled = false;
            compare(host.opacity, 0.5);
        }

        function test_drawnGreyWhileDisabled() {
            wait(50);
            var disabledPixel = grabImage(host).pixel(20, 20);
            // Grey, and not the background: the item is drawn, without its colour, half through.
            verify(Math.abs(disabledPixel.r - disabledPixel.g) < 0.05 && Math.abs(disabledPixel.r - disabledPixel.b) < 0.05
                   && disabledPixel.r < 0.9, "a disabled red item is drawn grey: " + disabledPixel);

            host.enabled = true;
            wait(50);
            var enabledPixel = grabImage(host).pixel(20, 20);
            verify(enabledPixel.r > 0.9 && enabledPixel.g < 0.1, "an enabled item keeps its colour: " + enabledPixel);
        }

        function test_noLayerWithoutArea() {
            compare(emptyHost.opacity, 0.5);
            verify(!emptyHost.layer.enabled);
        }
    }
}
