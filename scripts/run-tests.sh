#!/usr/bin/env bash
# Installs what is needed, builds both platforms and runs every test (unit, multi-process, GUI under Xvfb,
# the Windows side under wine).
#
# CORVO_TEST_PLATFORMS=linux    only the Linux build and its tests (no Windows build, nothing under wine)
# CORVO_TEST_PLATFORMS=windows  only the tests under wine (the Linux build still runs: its development
#                               service and test servers serve them)
# Further arguments go to ctest.
#
# Then, except for CORVO_TEST_PLATFORMS=windows: the library tests again in a sanitizer build
# (scripts/run-sanitizer-tests.sh) and every fuzz target for a short fixed time (scripts/run-fuzzers.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CORVO_BUILD_DIR:-$ROOT/build}"
PLATFORMS="${CORVO_TEST_PLATFORMS:-all}"
case "$PLATFORMS" in
    all|linux|windows) ;;
    *) echo "CORVO_TEST_PLATFORMS must be linux, windows or all" >&2; exit 2 ;;
esac

"$ROOT/scripts/install-deps.sh"

started=$SECONDS
"$ROOT/scripts/build.sh"
echo "Linux build: $((SECONDS - started)) s"

ctest_args=()
case "$PLATFORMS" in
    linux) ctest_args+=(-LE wine) ;;
    windows) ctest_args+=(-L wine) ;;
esac
if [ "$PLATFORMS" != linux ]; then
    started=$SECONDS
    rc=0
    "$ROOT/scripts/build-windows.sh" || rc=$?
    if [ "$rc" -eq 77 ]; then
        echo "Windows suite skipped: no Qt SDK for MinGW (set CORVO_QT_MINGW to the SDK folder or tarball," \
             "or put qt5-mingw-*.tar.xz into ../shared/qt5-mingw/)"
    elif [ "$rc" -ne 0 ]; then
        exit "$rc"
    else
        echo "Windows build: $((SECONDS - started)) s"
    fi
fi

export QSG_RENDER_LOOP=basic
cd "$BUILD_DIR"
started=$SECONDS
rc=0
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j2 "${ctest_args[@]}" "$@" || rc=$?
else
    ctest --output-on-failure -j2 "${ctest_args[@]}" "$@" || rc=$?
fi
echo "Tests: $((SECONDS - started)) s"

if [ "$PLATFORMS" != windows ]; then
    started=$SECONDS
    "$ROOT/scripts/run-sanitizer-tests.sh" || rc=1
    echo "Sanitizer build and tests: $((SECONDS - started)) s"
    started=$SECONDS
    "$ROOT/scripts/run-fuzzers.sh" || rc=1
    echo "Fuzz build and runs: $((SECONDS - started)) s"
fi
exit "$rc"
