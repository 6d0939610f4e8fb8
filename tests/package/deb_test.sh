#!/usr/bin/env bash
# The Debian package as a user gets it: cpack makes it from the build tree
# (into a scratch directory), dpkg unpacks it into a scratch root, the
# program there reports the package's own version and helps without a
# display, its manual reads without warnings and lists every host option
# once, the README and the licence (as the source tree states it) come with
# it, the package names its Debian dependencies, and lintian finds no errors
# in it.
#   deb_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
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
  usr/share/doc/quellorbinade/copyright usr/share/doc/quellorbinade/changelog.gz \
  usr/share/doc/quellorbinade/README.md.gz; do
  [ -f "$root/$f" ] || fail "missing /$f"
done
doc=$root/usr/share/doc/quellorbinade
zcat "$doc/README.md.gz" | cmp -s - "$src/README.md" || fail "README.md.gz is not the source tree's README"

# One version, one spelling: the program's, the package's and the changelog's.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/games/quellorbinade" --version)
[ "$out" = "quellorbinade $version" ] || fail "--version said '$out', the package is $version"
[[ $version == 2.* ]] || fail "version $version"
zcat "$doc/changelog.gz" | head -n 1 | grep -qF "quellorbinade ($version)" || fail "changelog version"

# The licence: machine-readable copyright whose every Files pattern names
# something in the source tree, with the MIT (Expat) text of LICENSE and its
# holder.
copyright=$doc/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
[ "$holder" = "2026 the Quellorbinade 2 developers" ] || fail "LICENSE holder: $holder"
fields=$(grep '^Copyright:' "$copyright" | sort -u)
[ "$fields" = "Copyright: $holder" ] || fail "copyright holders: $fields"
grep '^License:' "$copyright" | grep -vqx 'License: Expat' && fail "a licence other than Expat"
awk '/^License: Expat$/ { getline; if (/^ /) on = 1 } on && /^ / { print } on && !/^ / { on = 0 }' "$copyright" |
  sed 's/^ //; s/^\.$//' | cmp -s - <(sed -n '/^Permission/,$p' "$src/LICENSE") ||
  fail "the copyright's Expat text is not LICENSE's"
while read -r pattern; do
  [ "$pattern" = "*" ] || compgen -G "$src/$pattern" >/dev/null ||
    fail "copyright names $pattern, which the source tree lacks"
done < <(sed -n 's/^Files: //p' "$copyright" | tr ' ' '\n')
grep -q 'MIT licence' "$src/README.md" && grep -q 'LICENSE' "$src/README.md" ||
  fail "the README states no licence"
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
# The manual's host options are the program's, each once.
listed=$(sed -n '/^HOST OPTIONS/,/^[A-Z]/p' <<<"$manual" | grep -E '^       --' | awk '{print $1}')
repeated=$(sort <<<"$listed" | uniq -d)
[ -z "$repeated" ] || fail "manual lists twice: $repeated"
known=$("$root/usr/games/quellorbinade" --host-help | grep -E '^  --' | awk '{print $1}')
[ "$(sort <<<"$listed")" = "$(sort <<<"$known")" ] ||
  fail "manual's host options differ from --host-help: $(diff <(sort <<<"$listed") <(sort <<<"$known") | grep '^[<>]' | tr '\n' ' ')"

as_root=()
[ "$(id -u)" -ne 0 ] || as_root=(--allow-root)
lintian "${as_root[@]}" --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian"; }
cat "$work/lintian.log"
echo "ok: $(basename "$deb")"
