#!/usr/bin/env bash
# Renders stills of the presentation at several moments and joins them into
# docs/images/stills_strip.png (needs the release build and ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/.."
exe=build/quellorbinade
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
moments=(1.5 2.2 6.2 8 11 13 16.5 18.5 22 24)
for t in "${moments[@]}"; do
  "$exe" --render "$out/$t.png" --to "$t" --size 400x300 >/dev/null
done
files=()
for t in "${moments[@]}"; do files+=("$out/$t.png"); done
montage "${files[@]}" -tile 5x2 -geometry 400x300+3+3 -background black docs/images/stills_strip.png
echo "wrote docs/images/stills_strip.png"
