#!/usr/bin/env bash
# Runs every libFuzzer target in DIR for SECONDS each, starting from its corpus
# under fuzz/corpus/NAME when there is one, with fuzz/NAME.dict when there is
# one. A crash, a leak or an input that takes over 10 s fails the run. Each
# target's figures end its line: executions, coverage (edges, features),
# executions per second.
set -euo pipefail
dir=$1
seconds=$2
status=0
for target in "$dir"/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=0)
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" "${options[@]}" "$corpus" >"$corpus.log" 2>&1; then
    tail -n 40 "$corpus.log"
    status=1
  else
    # "#123456 DONE cov: 1749 ft: 5210 corp: 321/40Kb lim: 4096 exec/s: 4115 rss: 470Mb"
    sed -nE 's/^#([0-9]+)[[:space:]]+DONE[[:space:]]+cov: ([0-9]+) ft: ([0-9]+).*exec\/s: ([0-9]+).*/  \1 runs, \2 edges, \3 features, \4 exec\/s/p' \
      "$corpus.log" | tail -n 1
  fi
  rm -rf "$corpus" "$corpus.log"
done
[ $status -eq 0 ] && echo "fuzz: all targets ran clean"
exit $status
