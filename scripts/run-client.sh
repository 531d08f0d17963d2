#!/usr/bin/env bash
# Installs what is needed, builds, starts the development VPN service and runs the client against it.
# Without a display the client runs under Xvfb for a few seconds; a screenshot of its window is saved and
# its path printed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CORVO_BUILD_DIR:-$ROOT/build}"
SHOT_DIR="${CORVO_SCREENSHOT_DIR:-$ROOT/artifacts}"
SECONDS_HEADLESS="${CORVO_HEADLESS_SECONDS:-8}"

"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"

CLIENT="$BUILD_DIR/apps/corvo-vpn-app/corvovpn-gui"
SERVICE="$BUILD_DIR/apps/corvovpn-dev-service/corvovpn-dev-service"

# The development service and the client share a stand-in "system" (registry, service table) kept in the
# build folder, so a run never touches the user's own data.
export CORVO_SYSTEM_ROOT="${CORVO_SYSTEM_ROOT:-$BUILD_DIR/run/system-root}"
mkdir -p "$CORVO_SYSTEM_ROOT"

"$SERVICE" &
SERVICE_PID=$!
trap 'kill "$SERVICE_PID" 2>/dev/null || true; wait "$SERVICE_PID" 2>/dev/null || true' EXIT

if [ -n "${DISPLAY:-}" ]; then
    "$CLIENT" "$@"
    exit $?
fi

mkdir -p "$SHOT_DIR"
SHOT="$SHOT_DIR/corvovpn-client.png"
export QSG_RENDER_LOOP=basic
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" "${@:4}" &
    client=$!
    sleep "$2"
    window="$(xdotool search --onlyvisible --name "^CorvoVPN$" 2>/dev/null | head -n 1)"
    import -window "${window:-root}" "$3"
    kill "$client"
    wait "$client" || true
' run-client "$CLIENT" "$SECONDS_HEADLESS" "$SHOT" "$@"
echo "No display: the client ran under Xvfb for ${SECONDS_HEADLESS} s. Screenshot: $SHOT"
