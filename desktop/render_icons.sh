#!/usr/bin/env bash
# Renders the application icon's PNG sizes from icons/vorlamp.svg
# (rsvg-convert, Debian package librsvg2-bin). The PNGs are committed; run
# this again after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "vorlamp-$size.png" vorlamp.svg
done
