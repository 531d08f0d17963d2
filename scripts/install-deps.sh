#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need. Idempotent.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
    # toolchain
    build-essential cmake pkg-config git
    # Qt 5.15 and the QML modules the interface imports
    qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools
    libqt5remoteobjects5-dev libqt5remoteobjects5-bin
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls
    qml-module-qtquick-controls2 qml-module-qtquick-layouts qml-module-qtgraphicaleffects
    qml-module-qt-labs-platform qml-module-qt-labs-settings qml-module-qtqml-models2
    qml-module-qttest qt5-image-formats-plugins libqt5svg5-dev
    # display for GUI tests and screenshots on machines without one
    xvfb xauth libgl1-mesa-dri x11-utils xdotool imagemagick
    # a stand-in system tray for the tray tests (X protocol client library)
    libxcb1-dev
    # test and benchmark libraries
    libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev
    # fuzz targets (libFuzzer with the sanitizers), faster repeated sanitizer builds
    clang libclang-rt-dev ccache
    # setuphook and the Windows side of the platform layer
    nlohmann-json3-dev g++-mingw-w64-i686-posix wixl
    # test servers, art generation
    openssl qrencode librsvg2-bin webp python3 python3-pil
)

need_install() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    echo "${missing[@]:-}"
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi

# Wine runs the 32-bit Windows side under test; it is installed with its recommended libraries (TLS, fonts),
# which the installer and WinHTTP tests rely on. wine64 gives the 64-bit prefixes the package is tested on.
WINE_PACKAGES=(wine wine32:i386 wine64 libgnutls30:i386)

missing="$(need_install "${PACKAGES[@]}")"
missing_wine="$(need_install "${WINE_PACKAGES[@]}")"
if [ -n "$missing" ] || [ -n "$missing_wine" ]; then
    $SUDO apt-get update
fi
if [ -n "$missing" ]; then
    echo "Installing: $missing"
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
if [ -n "$missing_wine" ]; then
    echo "Installing: $missing_wine"
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing_wine
fi
