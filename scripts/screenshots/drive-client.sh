#!/usr/bin/env bash
# Runs inside Xvfb (see capture.sh): starts the development service and the client, walks the client
# through its states with synthetic clicks and saves a PNG of the window for each.
#   drive-client.sh <client> <service> <out-dir>
set -euo pipefail
CLIENT="$1"; SERVICE="$2"; OUT="$3"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

"$SERVICE" >"$OUT/service.log" 2>&1 &
PIDS+=($!)
sleep 1
"$CLIENT" >"$OUT/client.log" 2>&1 &
CLIENT_PID=$!
PIDS+=("$CLIENT_PID")

WID=""
for _ in $(seq 1 100); do
    WID="$(xdotool search --onlyvisible --pid "$CLIENT_PID" 2>/dev/null | head -n1 || true)"
    [ -n "$WID" ] && break
    sleep 0.1
done
[ -n "$WID" ] || { echo "the client showed no window" >&2; exit 1; }

shot() {   # shot <name>: the window as it is now
    sleep "${2:-0.6}"
    import -window "$WID" "$OUT/$1.png"
    echo "saved $OUT/$1.png"
}

click() {  # click <x> <y> in window coordinates
    xdotool mousemove --window "$WID" "$1" "$2" click 1
}

# Coordinates follow the fixed 800x600 layout of the main screen.
OPTIONS_BUTTON="348 124"
OPTION_ABOUT="296 179"
OPTION_SETTINGS="296 299"
BACK_TO_LOCATIONS="487 50"
ADMIN_HEADING="600 528"           # settings scrolled to the top
SERVICE_HEADING="620 530"         # after the first fold-out scrolled the page by 60 px
ABOUT_OK="400 364"
CONNECT_BUTTON="200 486"

shot loading 0.3
sleep "${CORVO_LOAD_SECONDS:-5}"
shot main

click $OPTIONS_BUTTON
shot options-menu
click $OPTION_SETTINGS
sleep 0.5
click $ADMIN_HEADING
sleep 0.8
click $SERVICE_HEADING
shot settings-unfolded 1.5

click $BACK_TO_LOCATIONS
sleep 0.3
click $OPTIONS_BUTTON
sleep 0.3
click $OPTION_ABOUT
shot about-popup
click $ABOUT_OK
sleep 0.3

click $CONNECT_BUTTON
shot connected "${CORVO_CONNECT_SECONDS:-4}"
click $CONNECT_BUTTON
sleep 1
