#!/usr/bin/env bash
# Runs every libFuzzer target in DIR for SECONDS each, starting from its corpus
# under fuzz/corpus/NAME when there is one. A crash fails the run.
set -euo pipefail
dir=$1
seconds=$2
status=0
for target in "$dir"/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1; then
    tail -n 40 "$corpus.log"
    status=1
  else
    grep -E '^(#[0-9]+: |Done)' "$corpus.log" | tail -n 1 || true
  fi
  rm -rf "$corpus" "$corpus.log"
done
[ $status -eq 0 ] && echo "fuzz: all targets ran clean"
exit $status
