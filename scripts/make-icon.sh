#!/usr/bin/env bash
# Renders the program's picture at 16.5 (the lens flare's star) and cuts the
# 256 x 256 square at its centre into packaging/quellorbinade.png, the
# desktop icon (needs the release build and ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
build/quellorbinade --render "$out/still.png" --from 16.2 --to 16.5 --size 456x342 >/dev/null
convert "$out/still.png" -gravity center -crop 256x256+0+0 +repage -strip packaging/quellorbinade.png
echo "wrote packaging/quellorbinade.png"
