#!/usr/bin/env bash
# Runs a test program of the Windows build under wine: the Windows build's CMAKE_CROSSCOMPILING_EMULATOR
# (scripts/build-windows.sh sets it), so `ctest` in <build>/windows/build runs every test this way.
#
# Usage: wine-test-run.sh <wine prefix> <DLL folders, ':'-separated> <program> [arguments...]
#
# The prefix is 64-bit (the 32-bit tests run in its WoW64 half, as the program does on users' machines),
# created on first use. Wine hides QT_* variables of the Linux environment from Windows programs; the test
# settings ctest gives (QT_QPA_PLATFORM, QSG_*, CORVO_*) are handed over as WINE<name>.
set -uo pipefail
PREFIX="$1"
DLL_DIRS="$2"
shift 2

export WINEPREFIX="$PREFIX" WINEARCH=win64 WINEDEBUG=-all
# No Mono/Gecko installers, no menu entries: a bare, quick prefix.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# The tests draw off-screen; without a display wine opens no window of its own (prefix updates) that
# could take the keyboard focus from the GUI tests sharing the test display.
if [ "${QT_QPA_PLATFORM:-}" = offscreen ]; then
    unset DISPLAY
fi

winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr '/' '\\')"; }

if [ ! -f "$PREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$PREFIX")"
    # ctest runs tests side by side: one of them creates the prefix, the others wait for it.
    (
        flock 9
        if [ ! -f "$PREFIX/system.reg" ]; then
            wineboot -i >"$PREFIX.boot.log" 2>&1 </dev/null
            wineserver -w
        fi
    ) 9>"$PREFIX.lock"
fi

path=""
IFS=':' read -r -a dirs <<<"$DLL_DIRS"
for dir in "${dirs[@]}"; do
    [ -n "$dir" ] && path="$path${path:+;}$(winpath "$dir")"
done
export WINEPATH="$path"

while IFS='=' read -r name _; do
    case "$name" in
        QT_*|QSG_*|QML_*|CORVO_*) export "WINE$name=${!name}" ;;
    esac
done < <(env)

# Qt writes test output through its message handler, which on Windows goes to the debugger unless told
# otherwise when there is no console (there is none under wine with redirected output).
export WINEQT_FORCE_STDERR_LOGGING=1

exec wine "$@" </dev/null
