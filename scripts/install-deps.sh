#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need,
# only those that are missing. Uses sudo when not root; when no package
# manager can be used it lists what is missing and fails.
#   install-deps.sh        everything: the program, its tests, the browser build
#   install-deps.sh run    only what building and running the program needs
#   install-deps.sh web    only what building the browser site needs
set -euo pipefail

want="${1:-all}"
case "$want" in
  all | run | web) ;;
  *) echo "usage: $0 [run|web]" >&2; exit 2 ;;
esac
if [ "$want" = web ]; then
  # emscripten compiles; the build-time tools it makes run on Node.js.
  packages=(cmake ninja-build git emscripten)
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
else
  packages=(
    build-essential cmake ninja-build pkg-config git
    libsdl2-dev libx11-dev libpng-dev
    ffmpeg
  )
fi
if [ "$want" = all ]; then
  packages+=(
    clang libclang-rt-14-dev clang-format
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    openmpt123 xvfb xauth pulseaudio pulseaudio-utils x11-utils openbox xdg-user-dirs
    lintian man-db
    emscripten chromium
  )
  # The browser tests run on Node.js with npm; a Node.js that is not Debian's
  # (it brings its own npm) is kept.
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The browser tests' JavaScript packages, pinned by tests/web/package-lock.json.
install_node_packages() {
  [ "$want" = all ] || return 0
  local dir
  dir="$(dirname "$0")/../tests/web"
  if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
     [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "Installing the browser tests' node packages (npm ci in tests/web)" >&2
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  install_node_packages
  exit 0
fi

echo "Installing missing packages: ${missing[*]}" >&2
if ! command -v apt-get >/dev/null 2>&1; then
  echo "error: no apt-get here; please install: ${missing[*]}" >&2
  exit 1
fi
run=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    run=(sudo)
  else
    echo "error: not root and no sudo; please install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_node_packages
