#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (in build-fuzz/, or
# $OSTREL_FUZZ_BUILD_DIR) and runs each for a while: the interface-section
# reader, the SVG parser, and the whole module with its panel built from the
# interface text. Their corpora are made afresh under the build folder from
# the repository's instruments, fixtures and artwork, plus the inputs that
# once broke a harness (tests/fixtures/fuzz-regressions/).
#
# usage: scripts/fuzz.sh [SECONDS_PER_HARNESS]     (default 60)
#
# Exits non-zero when a harness finds an input that breaks it; the input is
# kept under the build folder (fuzz/artifacts/) and its path is printed. Once
# the bug is fixed, copy the input into tests/fixtures/fuzz-regressions/<harness>/
# so that the normal test suite replays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
jobs="$(nproc)"

bash "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_interface_reader fuzz_svg_parser fuzz_panel

# Copies the seed files matching the patterns into the harness's corpus.
seed() {
	local corpus="$1"
	shift
	mkdir -p "$corpus"
	local f
	for f in "$@"; do
		[ -f "$f" ] && cp "$f" "$corpus/$(echo "${f#"$root"/}" | tr '/' '_')"
	done
	return 0
}

failed=0
# run NAME DICTIONARY [OPTIONS...]
run() {
	local name="$1"
	local dict="$2"
	shift 2
	local corpus="$build/fuzz/corpus/$name"
	local artifacts="$build/fuzz/artifacts/$name"
	local log="$build/fuzz/$name.log"
	mkdir -p "$artifacts"
	echo "fuzzing $name for $seconds s (corpus $corpus)"
	if "$build/fuzz/fuzz_$name" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
		-dict="$root/fuzz/$dict.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 "$@" >"$log" 2>&1; then
		grep -aE '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | sed "s/^/  $name: /"
	else
		failed=1
		echo "fuzz_$name found an input that breaks it:" >&2
		grep -aE 'ERROR|SUMMARY|runtime error|interface reader:|svg parser:|panel:|Test unit written to' "$log" | head -n 20 >&2
		echo "full log: $log" >&2
	fi
}

shopt -s nullglob globstar
seed "$build/fuzz/corpus/interface_reader" "$root"/OstrelRack.csd "$root"/examples/*.csd "$root"/tests/fixtures/**/*.csd \
	"$root"/tests/fixtures/fuzz-regressions/interface_reader/*
seed "$build/fuzz/corpus/svg_parser" "$root"/res/*.svg "$root"/tests/fixtures/**/*.svg \
	"$root"/tests/fixtures/fuzz-regressions/svg_parser/*
seed "$build/fuzz/corpus/panel" "$root"/OstrelRack.csd "$root"/examples/*.csd "$root"/tests/fixtures/**/*.csd \
	"$root"/tests/fixtures/fuzz-regressions/panel/*

run interface_reader interface_reader
run svg_parser svg_parser
# Each panel input makes and deletes a Csound instance; libFuzzer's own leak
# check after every such input costs more than the input itself, and the leak
# check at the harness's exit cannot say which input leaked. Leaks are the
# stress run's and the sanitizer tests' business.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" run panel interface_reader -detect_leaks=0
exit "$failed"
