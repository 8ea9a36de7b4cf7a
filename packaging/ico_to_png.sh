#!/bin/sh
# Writes each square picture of an .ico file as <out>/<size>x<size>/apps/qevra.png, the
# layout of the hicolor icon theme. Needs ImageMagick (identify and convert).
#
#   ico_to_png.sh <icon.ico> <out>
set -eu

ico=$1
out=$2

# Sizes that were in an older icon must not linger in the installation.
rm -rf "$out"
mkdir -p "$out"

index=0
identify -format '%w %h\n' "$ico" | while read -r width height; do
  if [ "$width" = "$height" ]; then
    mkdir -p "$out/${width}x${width}/apps"
    convert "${ico}[$index]" -strip -define png:exclude-chunks=date,time "PNG32:$out/${width}x${width}/apps/qevra.png"
  fi
  index=$((index + 1))
done

if [ -z "$(ls "$out")" ]; then
  echo "ico_to_png.sh: no square picture in $ico" >&2
  exit 1
fi
