#!/usr/bin/env bash
# Counts the instructions per sample of the module's process() (all it calls,
# Csound's step included), of the raw Csound loop beside it and of the raw loop
# that makes its outputs finite as the module does, with callgrind, for each
# case of ostrel_bench_module_vs_raw. The counts repeat within a few
# instructions from run to run, where the timings move by several percent on a
# shared machine, so they show what a change to the audio path costs.
# Prints "instructions <case> <module> <raw> <module / raw> <guarded> <module / guarded>"
# per case.
#
#   bench/count_instructions.sh [BUILD_DIR [CASES]]   # defaults: build-cmake, abcd
#
# Needs valgrind (apt-get install valgrind) and the project's own build
# (scripts/build.sh), where the raw loop is a function of its own.
set -euo pipefail

build=${1:-build-cmake}
cases=${2:-abcd}
bench="$build/bench/ostrel_bench_module_vs_raw"
command -v valgrind >/dev/null || { echo "count_instructions.sh needs valgrind: apt-get install valgrind" >&2; exit 2; }
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first (scripts/build.sh)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < ${#cases}; i++)); do
  c=${cases:i:1}
  if ! valgrind --tool=callgrind --callgrind-out-file="$work/$c.out" "$bench" 0.3 "$c" >"$work/$c.txt" 2>"$work/$c.err"; then
    echo "case $c: the benchmark failed under valgrind:" >&2
    grep -v '^==' "$work/$c.err" >&2 || true
    exit 1
  fi
  samples=$(awk -v c="$c" '$1 == "samples" && $2 == c { print $3 }' "$work/$c.txt")
  [ -n "$samples" ] || { echo "case $c: the benchmark printed no sample count" >&2; exit 1; }
  callgrind_annotate --inclusive=yes "$work/$c.out" 2>/dev/null | awk -v c="$c" -v n="$samples" '
    function count(line) { sub(/^ */, "", line); sub(/ .*/, "", line); gsub(",", "", line); return line + 0 }
    /OstrelRackModule::process\(/ && !module { module = count($0) }
    /RawRun::runLoop<(true|false), \(\(anonymous namespace\)::RawRun::Guard\)0>/ && !raw { raw = count($0) }
    /RawRun::runLoop<(true|false), \(\(anonymous namespace\)::RawRun::Guard\)[12]>/ && !guarded { guarded = count($0) }
    END {
      if (!module || !raw || !guarded) { print "case " c ": callgrind found no module, raw loop or guarded raw loop (an optimised build may inline it)" > "/dev/stderr"; exit 1 }
      printf "instructions %s %.1f %.1f %.3f %.1f %.3f\n", c, module / n, raw / n, module / raw, guarded / n, module / guarded
    }'
done
