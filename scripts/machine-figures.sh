#!/usr/bin/env bash
# The machine-time figures of docs/machine.md, measured from whole runs of the
# program: for each processor model, the song rendered offline with
# --trace-frames three times (the default ray limits, then 100 and 400 rays a
# frame exactly), reduced to one table row per scene set.
#
#   scripts/machine-figures.sh [PROGRAM]                 rewrite the table in docs/machine.md
#   scripts/machine-figures.sh --check [--cpu NAME]... [PROGRAM]
#                                                        exit 1 unless the table holds what
#                                                        these runs give (all models by default)
#
# PROGRAM defaults to build/quellorbinade. The runs are deterministic, so
# the table changes only when the program's work or its costs do. JOBS
# (default 4) runs that many renders at a time; the `modern` model takes
# about a minute a run, the others about a second.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
doc=$root/docs/machine.md
begin='<!-- machine-figures: begin (scripts/machine-figures.sh writes this table) -->'
end='<!-- machine-figures: end -->'

check=0
models=()
program=
while [ $# -gt 0 ]; do
  case $1 in
    --check) check=1 ;;
    --cpu) models+=("$2"); shift ;;
    -*) echo "usage: $0 [--check] [--cpu NAME]... [PROGRAM]" >&2; exit 2 ;;
    *) program=$1 ;;
  esac
  shift
done
program=${program:-$root/build/quellorbinade}
[ -x "$program" ] || { echo "machine-figures: no program at $program (build it first)" >&2; exit 2; }
if [ ${#models[@]} -eq 0 ]; then
  # Every model --cpu help lists, in its order.
  mapfile -t models < <("$program" --cpu help | awk '/^  [a-z0-9]/ {print $1}')
fi
[ $check -eq 1 ] || [ ${#models[@]} -gt 1 ] || { echo "machine-figures: rewriting needs every model" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One render: model, limits name, intro options. A .wav render that traces
# its passes runs the whole program, pictures included; the sound is thrown away.
render() {
  local model=$1 limits=$2
  shift 2
  "$program" --cpu "$model" --render "$work/$model.$limits.wav" \
    --trace-frames "$work/$model.$limits.trace" "$@" >/dev/null 2>"$work/$model.$limits.err" ||
    { cat "$work/$model.$limits.err" >&2; echo "machine-figures: $model $limits failed" >&2; return 1; }
  rm -f "$work/$model.$limits.wav"
}
export -f render
export program work
for model in "${models[@]}"; do
  printf '%s default\n%s 100 -rmin 100 -rmax 100\n%s 400 -rmin 400 -rmax 400\n' "$model" "$model" "$model"
done | xargs -P "${JOBS:-4}" -L 1 bash -c 'render "$@"' render

# The passes counted: those at full brightness (RayWeight 1, the raytraced
# scenes outside their fades), each in the object set its SceneClock loads
# (set 0 below 10, set 1 below 20, set 2 from 20). A pass's time is the
# machine time from the end of the one before. Medians as the middle element
# of the sorted values (the upper one of an even count).
#   passes     count of such passes, default limits
#   pass, rays median pass time and RaysTraced, default limits
#   at -rmin   share of passes that traced exactly -rmin rays (the deadline passed first)
#   at -rmax   share of passes that stopped at -rmax rays (before the deadline)
#   ray        the median pass of 400 rays less the median pass of 100, over 300
stats() {
  local trace=$1 rmin=${2:-100} rmax=${3:-400}
  awk '/^#/ { next } { if (have && $3 == 1) print ($2 < 10 ? 0 : $2 < 20 ? 1 : 2), $1 - prev, $4; prev = $1; have = 1 }' \
    "$trace" >"$trace.passes"
  local s
  for s in 0 1 2; do
    awk -v s=$s '$1 == s' "$trace.passes" >"$trace.set"
    local n ms rays
    n=$(wc -l <"$trace.set")
    ms=$(cut -d' ' -f2 "$trace.set" | sort -g | awk -v n="$n" 'NR == int(n / 2) + 1')
    rays=$(cut -d' ' -f3 "$trace.set" | sort -n | awk -v n="$n" 'NR == int(n / 2) + 1')
    awk -v s=$s -v n="$n" -v ms="${ms:-0}" -v rays="${rays:-0}" -v rmin="$rmin" -v rmax="$rmax" '
      $3 == rmin { ++low } $3 == rmax { ++high }
      END { print s, n, ms, rays, low + 0, high + 0 }' "$trace.set"
  done
}

rows() {
  local model=$1
  join <(stats "$work/$model.default.trace") \
    <(join <(stats "$work/$model.100.trace") <(stats "$work/$model.400.trace")) |
    awk -v model="$model" '
    # Four significant digits, without an exponent.
    function digits(x) { return x >= 1000 ? sprintf("%.0f", x) : sprintf("%.4g", x) }
    $2 == 0 { printf "| `%s` | %d | 0 | | | | | |\n", model, $1; next }
    {
      # set passes ms rays low high | 100: passes ms rays low high | 400: passes ms rays low high
      printf "| `%s` | %d | %d | %s ms | %d | %.0f %% | %.0f %% | %s µs |\n",
        model, $1, $2, digits($3), $4, 100 * $5 / $2, 100 * $6 / $2, digits(($13 - $8) / 300 * 1000)
    }'
}

header() {
  echo "$begin"
  echo
  echo "| Model | set | passes | pass | rays | at \`-rmin\` | at \`-rmax\` | ray |"
  echo "|---|---|---|---|---|---|---|---|"
}
for model in "${models[@]}"; do rows "$model"; done >"$work/rows"

if [ $check -eq 0 ]; then
  { header; cat "$work/rows"; echo; echo "$end"; } >"$work/block"
  grep -qxF "$begin" "$doc" && grep -qxF "$end" "$doc" ||
    { echo "machine-figures: $doc lacks the table's markers" >&2; exit 1; }
  awk -v begin="$begin" -v end="$end" -v block="$work/block" '
    $0 == begin { while ((getline line < block) > 0) print line; skip = 1; next }
    $0 == end { skip = 0; next }
    !skip { print }
  ' "$doc" >"$work/doc"
  cp "$work/doc" "$doc"
  cat "$work/rows"
  exit 0
fi

# The table in the docs: its head as this script writes it, and every row
# these runs give.
awk -v begin="$begin" -v end="$end" '$0 == begin { on = 1 } on { print } $0 == end { on = 0 }' \
  "$doc" >"$work/table"
status=0
header | cmp -s - <(head -n 4 "$work/table") || { echo "machine-figures: the table's head differs" >&2; status=1; }
while IFS= read -r row; do
  grep -qxF -- "$row" "$work/table" || { echo "machine-figures: the docs lack: $row" >&2; status=1; }
done <"$work/rows"
[ $status -eq 0 ] || echo "machine-figures: rerun scripts/machine-figures.sh to bring docs/machine.md up to date" >&2
exit $status
