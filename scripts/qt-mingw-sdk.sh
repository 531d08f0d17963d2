# Sourced by the scripts: finds the Qt SDK for MinGW (i686).
#
# corvo_qt_mingw_sdk <repository root> <unpack folder>
# Prints the SDK's folder. $CORVO_QT_MINGW may name an unpacked SDK or its tarball; else the tarball
# ../shared/qt5-mingw/*.tar.xz beside the checkout is used. Tarballs are unpacked once into the unpack
# folder (again only when the tarball changes). Without an SDK it prints why on stderr and fails.
corvo_qt_mingw_sdk() {
    local root="$1" unpack="$2" source="${CORVO_QT_MINGW:-}"
    if [ -z "$source" ]; then
        source="$(ls "$root"/../shared/qt5-mingw/*.tar.xz 2>/dev/null | head -n1 || true)"
    fi
    if [ -z "$source" ] || [ ! -e "$source" ]; then
        echo "no Qt SDK for MinGW: set CORVO_QT_MINGW to an unpacked SDK or its .tar.xz," \
             "or put the tarball into ../shared/qt5-mingw/" >&2
        return 1
    fi
    if [ -d "$source" ]; then
        (cd "$source" && pwd)
        return 0
    fi
    local stamp="$unpack/.unpacked-from"
    local id
    id="$(readlink -f "$source") $(stat -c '%s %Y' "$source")"
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$id" ]; then
        rm -rf "$unpack"
        mkdir -p "$unpack"
        tar -xJf "$source" -C "$unpack"
        echo "$id" >"$stamp"
    fi
    local dir
    dir="$(dirname "$(ls -d "$unpack"/*/lib/cmake/Qt5 | head -n1)")"
    (cd "$dir/../.." && pwd)
}
