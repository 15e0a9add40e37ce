#!/usr/bin/env bash
# Renders the icon's PNG sizes from sonivex.svg (needs rsvg-convert, Debian
# package librsvg2-bin). The PNGs are kept in the tree so that a build
# needs no renderer; run this after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
    mkdir -p "icons/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" sonivex.svg -o "icons/${size}x${size}/sonivex.png"
done
