#!/usr/bin/env bash
# The client's Windows build (32-bit, MinGW Qt SDK) into <build>/windows, its deployable folder into
# <build>/windows/deploy. <build> is ./build or $CORVO_BUILD_DIR.
#
# The SDK comes from $CORVO_QT_MINGW (an unpacked folder or the tarball), else from
# ../shared/qt5-mingw/*.tar.xz beside the checkout; a tarball is unpacked once into <build>/windows/sdk.
# Without an SDK the script says so and exits with 77.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CORVO_BUILD_DIR:-$ROOT/build}"
WIN_DIR="$BUILD_DIR/windows"

source "$ROOT/scripts/qt-mingw-sdk.sh"
if ! SDK="$(corvo_qt_mingw_sdk "$ROOT" "$WIN_DIR/sdk")"; then
    exit 77
fi

# Its tests (`ctest --test-dir <build>/windows/build`) run under wine on a prefix of their own; they find
# Qt's and MinGW's DLLs through WINEPATH.
runtime="$(dirname "$(i686-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
emulator="$ROOT/scripts/wine-test-run.sh;$WIN_DIR/wineprefix-tests;$SDK/bin:$runtime:/usr/i686-w64-mingw32/lib"

# The build in the build tree is the one the tests run: its usage events go to the local collector
# (https://localhost:4443) of the installer test; a release build names its real collector host.
cmake -S "$ROOT" -B "$WIN_DIR/build" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/mingw-i686.cmake" \
    -DCORVO_QT_MINGW_DIR="$SDK" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$WIN_DIR/deploy" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
    -DCORVO_BUILD_BENCHMARKS=OFF \
    -DCORVO_BUILD_TESTS="${CORVO_WINDOWS_TESTS:-ON}" \
    -DCORVO_ANALYTICS_HOST="${CORVO_WINDOWS_ANALYTICS_HOST:-localhost}" \
    "$@"
cmake --build "$WIN_DIR/build" -j"$(nproc)"
# A fresh folder each time: nothing of an earlier layout may linger in what is packed and tested.
rm -rf "$WIN_DIR/deploy"
cmake --install "$WIN_DIR/build"
