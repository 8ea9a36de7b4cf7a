#!/usr/bin/env bash
# Draws the program's icon and writes conf/favicon.ico with the sizes 16, 32, 48 and 256.
# Needs ImageMagick (convert) and the DejaVu fonts. Safe to run again: it replaces the
# icon with the same picture.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 256 x 256: a rounded indigo square, a white "Q", and a band of digits across its foot,
# the form the program turns text into.
convert -size 256x256 xc:none \
  -fill '#4b3f9e' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill '#ffe4b5' -draw 'roundrectangle 8,176 247,247 40,40' \
  -fill '#ffe4b5' -draw 'rectangle 8,176 247,210' \
  -font DejaVu-Sans-Bold -fill white -pointsize 170 -gravity north -annotate +0+2 'Q' \
  -font DejaVu-Sans-Mono-Bold -fill '#4b3f9e' -pointsize 44 -gravity south -annotate +0+16 '0719' \
  "$work/icon-256.png"

# The small sizes are drawn from the large one; at 16 pixels the digits would be noise,
# so the two smallest keep only the square and the letter.
convert "$work/icon-256.png" -resize 48x48 "$work/icon-48.png"
convert -size 256x256 xc:none \
  -fill '#4b3f9e' -draw 'roundrectangle 4,4 251,251 48,48' \
  -font DejaVu-Sans-Bold -fill white -pointsize 220 -gravity center -annotate +0+0 'Q' \
  "$work/small.png"
convert "$work/small.png" -resize 32x32 "$work/icon-32.png"
convert "$work/small.png" -resize 16x16 "$work/icon-16.png"

# -strip leaves out the PNG time stamps, so the same picture gives the same file.
convert "$work/icon-16.png" "$work/icon-32.png" "$work/icon-48.png" "$work/icon-256.png" \
  -strip -depth 8 -define png:exclude-chunks=date,time "$root/conf/favicon.ico"
echo "wrote conf/favicon.ico"
