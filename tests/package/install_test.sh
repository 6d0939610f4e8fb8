#!/usr/bin/env bash
# cmake --install as a user runs it: under any prefix but /usr the program
# goes to PREFIX/bin, where a shell with that folder on its PATH and the
# desktop entry's Exec find it; under /usr (Debian's own prefix, here with
# DESTDIR) it goes to /usr/games, which Debian's PATH holds.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A home-like prefix, given with a trailing slash as a shell may complete it.
prefix=$work/home/.local
cmake --install "$build" --prefix "$prefix/" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install --prefix $prefix"; }
[ -x "$prefix/bin/quellorbinade" ] || fail "no $prefix/bin/quellorbinade"
[ ! -e "$prefix/games" ] || fail "$prefix/games made"
entry=$prefix/share/applications/quellorbinade.desktop
[ -f "$entry" ] || fail "no desktop entry"
command=$(sed -n 's/^Exec=//p' "$entry" | awk '{print $1}')
found=$(PATH=$prefix/bin:/usr/bin:/bin command -v "$command") || fail "Exec=$command not on the PATH"
[ "$found" = "$prefix/bin/quellorbinade" ] || fail "Exec=$command finds $found"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$found" --version)
[[ $out == "quellorbinade "* ]] || fail "--version said: $out"

# Debian's prefix.
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install-usr.log" 2>&1 ||
  { cat "$work/install-usr.log" >&2; fail "cmake --install --prefix /usr"; }
[ -x "$stage/usr/games/quellorbinade" ] || fail "no /usr/games/quellorbinade"
[ ! -e "$stage/usr/bin" ] || fail "/usr/bin made"
echo "ok"
