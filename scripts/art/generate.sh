#!/usr/bin/env bash
# Re-creates every picture of the interface under qml/images and the resource list images.qrc.
#   scripts/art/generate.sh [maker-website]
# Flags come from the npm package flag-icons (MIT licence, fetched with `npm pack` into a cache folder);
# the QR code is made by qrencode; everything else is drawn by generate_art.py with Pillow.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="$ROOT/qml/images"
CACHE="${CORVO_ART_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvo-art}"
FLAG_ICONS_VERSION=7.5.0
WEBSITE="${1:-https://www.corvovpn.invalid}"

for tool in npm rsvg-convert qrencode; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

mkdir -p "$CACHE"
FLAGS_DIR="$CACHE/flag-icons-$FLAG_ICONS_VERSION"
if [ ! -d "$FLAGS_DIR/package/flags/1x1" ]; then
    (cd "$CACHE" && npm pack --silent "flag-icons@$FLAG_ICONS_VERSION" >/dev/null)
    mkdir -p "$FLAGS_DIR"
    tar -xzf "$CACHE/flag-icons-$FLAG_ICONS_VERSION.tgz" -C "$FLAGS_DIR"
fi

# Debian's Pillow (python3-pil), whatever python3 comes first on PATH.
exec /usr/bin/python3 "$ROOT/scripts/art/generate_art.py" --out "$OUT" --flags "$FLAGS_DIR/package" \
    --qr-url "${WEBSITE%/}/mobile/"
