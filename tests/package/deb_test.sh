#!/usr/bin/env bash
# The Debian package as a user gets it: cpack makes it from the build tree
# (into a scratch directory), dpkg unpacks it into a scratch root, the
# program there reports its version and helps without a display, its manual
# reads without warnings, the package names its Debian dependencies, and
# lintian finds no errors in it.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
arch=$(dpkg --print-architecture)
debs=("$work"/quellorbinade_*_"$arch".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no quellorbinade_VERSION_$arch.deb"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "quellorbinade_${version}_${arch}.deb" ] || fail "file name $deb"

# Dependencies: the libraries' Debian packages, ffmpeg for video.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libsdl2-2.0-0 libpng16-16 libc6 libstdc++6; do
  [[ $depends == *"$p"* ]] || fail "Depends lacks $p: $depends"
done
[[ $(dpkg-deb -f "$deb" Recommends) == *ffmpeg* ]] || fail "ffmpeg not recommended"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section"

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/games/quellorbinade usr/share/man/man6/quellorbinade.6.gz \
  usr/share/applications/quellorbinade.desktop \
  usr/share/icons/hicolor/256x256/apps/quellorbinade.png \
  usr/share/doc/quellorbinade/copyright usr/share/doc/quellorbinade/changelog.gz; do
  [ -f "$root/$f" ] || fail "missing /$f"
done

out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/games/quellorbinade" --version)
[[ $out == "quellorbinade 2."* ]] || fail "--version said: $out"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/games/quellorbinade" --help | grep -q -- '--render PATH' ||
  fail "--help"
grep -q '^Exec=quellorbinade$' "$root/usr/share/applications/quellorbinade.desktop" ||
  fail "desktop entry"

manual=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$root/usr/share/man/man6/quellorbinade.6.gz" \
  2>"$work/man.err")
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man warns"; }
for section in NAME SYNOPSIS "INTRO OPTIONS" "HOST OPTIONS" KEYS FILES "EXIT STATUS" EXAMPLES; do
  grep -q "^$section" <<<"$manual" || fail "manual lacks $section"
done

as_root=()
[ "$(id -u)" -ne 0 ] || as_root=(--allow-root)
lintian "${as_root[@]}" --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian"; }
cat "$work/lintian.log"
echo "ok: $(basename "$deb")"
