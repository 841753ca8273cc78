#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: in a normal build
# (build-cmake/) and in one under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/); between the two, the plug-in in the real Rack v1 and
# Rack 2 hosts (tests/realhost/run.sh, tests/realhost/run-rack2.sh) and in the
# real Rack 2 host for Windows under Wine (tests/realhost/run-rack2-win.sh); then the
# test programs that run the module's threads under ThreadSanitizer
# (build-tsan/); then fuzzes the interface-section reader, the SVG parser and
# the module with its panel for a short while each. Stops at the first failure.
#
# OSTREL_QUICK=1 runs the normal build's tests and the real host only;
# OSTREL_SKIP_REAL_HOST=1 leaves the real host out of a local run (never in CI,
# where CI=true); OSTREL_FUZZ_SECONDS sets the time per fuzz harness (default
# 60). REAL_RACK and REAL_RACK_CACHE go to tests/realhost/run.sh, REAL_RACK2
# and REAL_RACK2_CACHE to tests/realhost/run-rack2.sh, REAL_RACK2_WIN and
# REAL_RACK2_WIN_CACHE to tests/realhost/run-rack2-win.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BUILD_DIR:-$root/build-cmake}"
sanitizeBuild="${OSTREL_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
tsanBuild="${OSTREL_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="$(nproc)"

# Runs a build's tests, then shows the stress run's figures whatever the outcome.
runTests() {
	local status=0
	rm -f "$1/tests/stress/stress-report.txt"
	ctest --test-dir "$1" --output-on-failure -j "$jobs" || status=$?
	[ -f "$1/tests/stress/stress-report.txt" ] && cat "$1/tests/stress/stress-report.txt"
	return "$status"
}

echo "== normal build"
bash "$root/scripts/build.sh"
runTests "$build"

if [ "${OSTREL_SKIP_REAL_HOST:-0}" = 1 ] && [ "${CI:-}" != true ]; then
	echo "== real Rack host: skipped (OSTREL_SKIP_REAL_HOST=1)"
else
	[ "${OSTREL_SKIP_REAL_HOST:-0}" = 1 ] && echo "CI=true: OSTREL_SKIP_REAL_HOST is ignored"
	echo "== real Rack host"
	OSTREL_BUILD_DIR="$build" bash "$root/tests/realhost/run.sh"
	echo "== real Rack 2 host"
	OSTREL_BUILD_DIR="$build" bash "$root/tests/realhost/run-rack2.sh"
	echo "== real Rack 2 host for Windows, under Wine"
	OSTREL_BUILD_DIR="$build" bash "$root/tests/realhost/run-rack2-win.sh"
fi
[ "${OSTREL_QUICK:-0}" = 1 ] && exit 0

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
# This build also leaves Csound's steps the portable way, as arm64 builds do.
OSTREL_BUILD_DIR="$sanitizeBuild" bash "$root/scripts/build.sh" -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_BENCH=OFF -DOSTREL_PORTABLE_STEP_GUARD=ON
runTests "$sanitizeBuild"

echo "== ThreadSanitizer build (the programs that run threads)"
OSTREL_BUILD_DIR="$tsanBuild" bash "$root/scripts/build.sh" -DOSTREL_TSAN=ON -DOSTREL_BUILD_BENCH=OFF
runTests "$tsanBuild"

echo "== fuzzing"
bash "$root/scripts/fuzz.sh" "${OSTREL_FUZZ_SECONDS:-60}"
