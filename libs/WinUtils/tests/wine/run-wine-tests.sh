#!/usr/bin/env bash
# Runs the Win32 platform tests under wine in a prefix of their own inside the build folder.
# Usage: run-wine-tests.sh <folder with the built .exe files> <wine prefix folder>
# Exit code 77 (skipped) when wine is not installed.
set -uo pipefail
BIN_DIR="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all
# 64-bit, as the users' Windows: the 32-bit tests run in its WoW64 half, where the registry's 32- and
# 64-bit views differ.
export WINEARCH=win64
# No Mono/Gecko installers, no desktop integration: a bare, quick prefix.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# Nothing here needs a display; without one, wine opens no window that could take the keyboard focus
# from the GUI tests sharing the test display.
unset DISPLAY

if ! command -v wine >/dev/null 2>&1; then
    echo "wine is not installed: skipping"
    exit 77
fi

# Everything wine starts runs in the background for a while (wineserver, services.exe); it must not
# inherit our output, or the test runner would wait for it. Output goes to a file, shown at the end.
OUT="$WINEPREFIX.out"
cleanup() { wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT

# A prefix made by an earlier version of this script may be 32-bit; it cannot change its arch.
if [ -f "$WINEPREFIX/system.reg" ] && grep -q '^#arch=win32' "$WINEPREFIX/system.reg"; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
fi
# A prefix whose first boot was cut short (seen on a loaded machine: no 32-bit system DLLs, so 32-bit
# programs fail with "could not load kernel32.dll") is made again once.
for attempt in 1 2; do
    if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
        break
    fi
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >"$OUT" 2>&1 </dev/null
    # Windows without a display: the null graphics driver keeps window state without an X server.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$OUT" 2>&1 </dev/null
    wineserver -w
done

SCRATCH="$WINEPREFIX/scratch"
mkdir -p "$SCRATCH"
HYPERVISOR=0
grep -qw hypervisor /proc/cpuinfo && HYPERVISOR=1

# Wine maps drive Z: to the file system root.
winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr '/' '\\')"; }

wine "$BIN_DIR/winplatform-wine-test.exe" "$(winpath "$BIN_DIR/winplatform-test-service.exe")" \
    "$(winpath "$SCRATCH")" "$HYPERVISOR" 1 >"$OUT" 2>&1 </dev/null
rc=$?
cat "$OUT"
exit $rc
