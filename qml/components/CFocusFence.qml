import QtQuick 2.15
import QtQuick.Window 2.15

// Keeps Tab and Shift+Tab away from what is covered. Qt Quick's own Tab chain runs through the whole
// window, covered or not, so while the fence is up the keys are taken before the focused item sees them
// and the focus goes along the same chain to the next item `reachable` accepts, wrapping round.
Item {
    id: root

    property bool active: false
    // function(item) -> bool: whether `item` may take the keyboard focus now.
    property var reachable: function(item) { return true }

    function isInside(item, ancestor) {
        for (let it = item; it; it = it.parent) {
            if (it === ancestor)
                return true
        }
        return false
    }

    // Stays where it is when nothing reachable takes the focus.
    function moveFocus(forward) {
        const window = root.Window.window
        if (!window)
            return
        const start = window.activeFocusItem || window.contentItem
        let next = start
        // The chain is finite and wraps; the bound only guards against a chain that never comes round.
        for (let step = 0; step < 10000; ++step) {
            next = next.nextItemInFocusChain(forward)
            if (!next || next === start)
                return
            if (root.reachable(next)) {
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return
            }
        }
    }

    // A shortcut sees the key before the focused item does. X11 reports Shift+Tab as Backtab (with or
    // without Shift), a synthesized key as Tab with Shift.
    Shortcut {
        context: Qt.WindowShortcut
        enabled: root.active
        sequence: "Tab"
        onActivated: root.moveFocus(true)
    }

    Shortcut {
        context: Qt.WindowShortcut
        enabled: root.active
        sequences: ["Shift+Tab", "Backtab", "Shift+Backtab"]
        onActivated: root.moveFocus(false)
        onActivatedAmbiguously: root.moveFocus(false)
    }
}
