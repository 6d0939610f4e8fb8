#!/usr/bin/env bash
# Three consecutive frames at 60 fps of the turning light rays, as sampled
# (top row: each frame the refresh at its start) and with --shutter (bottom
# row: each frame the refreshes within it, blended), joined into
# docs/images/shutter_side_by_side.png (needs the release build and
# ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/.."
exe=build/quellorbinade
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
range=(--from 16 --to 16.4 --size 400x300)
"$exe" --render "$out/sampled/" "${range[@]}" >/dev/null
"$exe" --render "$out/blended/" "${range[@]}" --shutter >/dev/null
files=()
for kind in sampled blended; do
  for n in 150 151 152; do files+=("$out/$kind/frame_000$n.png"); done
done
montage "${files[@]}" -tile 3x2 -geometry 400x300+3+3 -background black \
  docs/images/shutter_side_by_side.png
echo "wrote docs/images/shutter_side_by_side.png"
