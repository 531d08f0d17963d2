#!/usr/bin/env bash
# Installs what is needed, builds, starts the development VPN service and runs the client against it.
# Without a display the client runs under Xvfb for a few seconds; a screenshot of its window is saved and
# its path printed.
#
#   --windows   the Windows build instead: builds the installer package, installs it into a 64-bit wine
#               prefix under the build folder (<build>/run/wine-prefix) and starts the installed client
#               under wine. Needs the Qt SDK for MinGW (see scripts/build-windows.sh).
# Further arguments go to the client.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CORVO_BUILD_DIR:-$ROOT/build}"
SHOT_DIR="${CORVO_SCREENSHOT_DIR:-$ROOT/artifacts}"
WINDOWS=0
if [ "${1:-}" = "--windows" ]; then
    WINDOWS=1
    shift
fi
# Wine needs longer to bring the program up.
SECONDS_HEADLESS="${CORVO_HEADLESS_SECONDS:-$((WINDOWS ? 25 : 8))}"

"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"

SERVICE="$BUILD_DIR/apps/corvovpn-dev-service/corvovpn-dev-service"
CLIENT=("$BUILD_DIR/apps/corvo-vpn-app/corvovpn-gui")
SHOT_NAME=corvovpn-client.png

# Builds the package and installs it into the build folder's wine prefix; CLIENT becomes the installed program.
install_windows_client() {
    local rc=0
    "$ROOT/scripts/build-windows.sh" || rc=$?
    if [ "$rc" -eq 77 ]; then
        echo "No Qt SDK for MinGW: set CORVO_QT_MINGW or put qt5-mingw-*.tar.xz into ../shared/qt5-mingw/" >&2
        exit 1
    elif [ "$rc" -ne 0 ]; then
        exit "$rc"
    fi
    cmake --build "$BUILD_DIR" --target corvovpn_msi
    local msi
    msi="$(ls "$BUILD_DIR"/installer/CorvoVPN-*.msi | head -n 1)"

    export WINEPREFIX="$BUILD_DIR/run/wine-prefix" WINEARCH=win64 WINEDEBUG=-all
    # No Mono/Gecko prompts; shortcuts stay inside the prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
    # Qt reads these from the Windows environment, which wine fills from WINE-prefixed variables.
    export WINEQSG_RENDER_LOOP=basic
    # A fresh prefix each run: every build of the package has its own product code, and the package refuses
    # another build of the version that is installed.
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    echo "Creating the 64-bit wine prefix $WINEPREFIX"
    wine wineboot -i >/dev/null 2>&1
    wine msiexec /i "$(winepath -w "$msi")" /qn
    echo "Installed $(basename "$msi") into $WINEPREFIX"
    # The install ran without the client's display; wine's desktop process started then would serve the
    # client's windows and fail to create them. The client starts a fresh one on its display.
    wineserver -k 2>/dev/null || true
    wineserver -w
    CLIENT=(wine "C:\\Program Files (x86)\\CorvoVPN\\corvovpn-gui.exe")
    SHOT_NAME=corvovpn-client-windows.png
}

if [ "$WINDOWS" -eq 1 ]; then
    install_windows_client
fi

# The development service and the client share a stand-in "system" (registry, service table) kept in the
# build folder, so a run never touches the user's own data.
export CORVO_SYSTEM_ROOT="${CORVO_SYSTEM_ROOT:-$BUILD_DIR/run/system-root}"
mkdir -p "$CORVO_SYSTEM_ROOT"

"$SERVICE" &
SERVICE_PID=$!
cleanup() {
    kill "$SERVICE_PID" 2>/dev/null || true
    wait "$SERVICE_PID" 2>/dev/null || true
    if [ "$WINDOWS" -eq 1 ]; then wineserver -k 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -n "${DISPLAY:-}" ]; then
    "${CLIENT[@]}" "$@"
    exit $?
fi

mkdir -p "$SHOT_DIR"
SHOT="$SHOT_DIR/$SHOT_NAME"
export QSG_RENDER_LOOP=basic
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    seconds="$1" shot="$2"
    shift 2
    "$@" &
    client=$!
    sleep "$seconds"
    window="$(xdotool search --onlyvisible --name "^CorvoVPN$" 2>/dev/null | head -n 1)"
    import -window "${window:-root}" "$shot"
    kill "$client"
    wait "$client" || true
' run-client "$SECONDS_HEADLESS" "$SHOT" "${CLIENT[@]}" "$@"
echo "No display: the client ran under Xvfb for ${SECONDS_HEADLESS} s. Screenshot: $SHOT"
