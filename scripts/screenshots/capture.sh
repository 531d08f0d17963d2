#!/usr/bin/env bash
# Saves screenshots of named states of the client's window as PNG files.
#
#   scripts/screenshots/capture.sh <out-dir>            real client against the development service
#   scripts/screenshots/capture.sh --mock <out-dir>     the interface with stand-in backend objects
#                                                       (the Qt Quick test that also checks the colours)
#
# Both run under their own Xvfb with Mesa's software OpenGL and QSG_RENDER_LOOP=basic; neither builds
# anything: build first (scripts/build.sh). CORVO_BUILD_DIR selects the build folder (default: build).
#
# Real client states: loading, main, options-menu, settings-unfolded, about-popup, connected.
# Mock states add the home screen, the data-consent popup and the tray menu window, which the real client
# cannot be driven to from the outside (no tray under Xvfb; the home screen has no entry in this build).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${CORVO_BUILD_DIR:-$ROOT/build}"

MODE=real
if [ "${1:-}" = "--mock" ]; then MODE=mock; shift; fi
OUT="${1:?usage: capture.sh [--mock] <out-dir>}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

export QSG_RENDER_LOOP=basic
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb

if [ "$MODE" = mock ]; then
    TEST="$BUILD_DIR/qml/tests/tst_qml"
    [ -x "$TEST" ] || { echo "not built: $TEST" >&2; exit 1; }
    CORVO_SCREENSHOT_DIR="$OUT" xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$TEST" -input "$ROOT/qml/tests/tst_Main.qml" Main::test_mainScreenColoursAndScreenshots
    ls "$OUT"/*.png
    exit 0
fi

CLIENT="$BUILD_DIR/apps/corvo-vpn-app/corvovpn-gui"
SERVICE="$BUILD_DIR/apps/corvovpn-dev-service/corvovpn-dev-service"
for f in "$CLIENT" "$SERVICE"; do
    [ -x "$f" ] || { echo "not built: $f" >&2; exit 1; }
done
for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

# A throw-away profile and stand-in system for this run only.
RUN_DIR="$(mktemp -d)"
trap 'rm -rf "$RUN_DIR"' EXIT
export CORVO_SYSTEM_ROOT="$RUN_DIR/system-root"
export XDG_CONFIG_HOME="$RUN_DIR/config"
export XDG_DATA_HOME="$RUN_DIR/data"
mkdir -p "$CORVO_SYSTEM_ROOT" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$ROOT/scripts/screenshots/drive-client.sh" \
    "$CLIENT" "$SERVICE" "$OUT"
ls "$OUT"/*.png
