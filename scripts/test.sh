#!/usr/bin/env bash
# The test command: builds everything and runs the whole suite in named
# stages, in this order, stopping at the first that fails:
#
#   build     the normal build (build-cmake/, or OSTREL_BUILD_DIR)
#   tests     its tests, all but the stress run (ctest label "fast")
#   stress    the stress run (label "slow"), its figures shown whatever the outcome
#   headers   src/ compiled against the real Rack 2 SDK's headers, Linux and Windows
#   realhost  the plug-in in the real hosts: Rack v1.1.6, Rack 2 and Rack 2 for Windows under Wine
#   asan      the AddressSanitizer and UndefinedBehaviorSanitizer build (build-sanitize/) and its tests
#   tsan      the ThreadSanitizer build of the programs that run threads (build-tsan/) and their tests
#   fuzz      the interface-section reader, the SVG parser and the module with its panel, fuzzed a while each
#
# Usage: scripts/test.sh [--list] [--quick] [--stage NAME]...
#   --list        lists the stages and exits
#   --quick       the quick loop: build, tests, headers (also OSTREL_QUICK=1)
#   --stage NAME  runs that stage (repeat for more, in the order given)
# With no stage named, every stage runs. Each stage's time is printed at the end.
#
# OSTREL_SKIP_REAL_HOST=1 leaves the real hosts out of a local run (never in
# CI, where CI=true); OSTREL_FUZZ_SECONDS sets the time per fuzz harness
# (default 60). The kits and their caches (REAL_RACK and REAL_RACK_CACHE,
# REAL_RACK2 and REAL_RACK2_CACHE, REAL_RACK2_WIN and REAL_RACK2_WIN_CACHE) go
# to tests/realhost/run-all.sh and scripts/check-sdk-headers.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BUILD_DIR:-$root/build-cmake}"
sanitizeBuild="${OSTREL_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
tsanBuild="${OSTREL_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="$(nproc)"
allStages=(build tests stress headers realhost asan tsan fuzz)
quickStages=(build tests headers)

usage() { sed -n '/^# Usage:/,/^# With no stage/p' "$0" | sed 's/^# \{0,1\}//'; }
listStages() { sed -n '/^#   [a-z]* /p' "$0" | sed '/--/d; s/^#   //'; }

stages=()
[ "${OSTREL_QUICK:-0}" = 1 ] && stages=("${quickStages[@]}")
while [ $# -gt 0 ]; do
	case "$1" in
	--list) listStages; exit 0 ;;
	--quick) stages=("${quickStages[@]}") ;;
	--stage)
		[ $# -ge 2 ] || { echo "--stage needs a stage's name (scripts/test.sh --list)" >&2; exit 2; }
		printf '%s\n' "${allStages[@]}" | grep -qx -- "$2" ||
			{ echo "no stage named \"$2\"; the stages: ${allStages[*]}" >&2; exit 2; }
		stages+=("$2"); shift ;;
	-h|--help) usage; exit 0 ;;
	*) echo "unknown argument \"$1\"" >&2; usage >&2; exit 2 ;;
	esac
	shift
done
[ ${#stages[@]} -eq 0 ] && stages=("${allStages[@]}")

# Runs a build's tests of a label (all of them without one), then shows the
# stress run's figures, when it ran, whatever the outcome.
runTests() {
	local dir="$1" label="${2:-}" status=0
	rm -f "$dir/tests/stress/stress-report.txt"
	ctest --test-dir "$dir" --output-on-failure -j "$jobs" ${label:+-L "^$label\$"} || status=$?
	[ -f "$dir/tests/stress/stress-report.txt" ] && cat "$dir/tests/stress/stress-report.txt"
	return "$status"
}

# The normal build, made once a run for whichever stage needs it first.
built=0
normalBuild() {
	[ "$built" = 1 ] && return 0
	bash "$root/scripts/build.sh"
	built=1
}

stage_build() { normalBuild; }
stage_tests() { normalBuild; runTests "$build" fast; }
stage_stress() { normalBuild; runTests "$build" slow; }
stage_headers() { bash "$root/scripts/check-sdk-headers.sh"; }

stage_realhost() {
	if [ "${OSTREL_SKIP_REAL_HOST:-0}" = 1 ] && [ "${CI:-}" != true ]; then
		echo "skipped (OSTREL_SKIP_REAL_HOST=1)"
		return 0
	fi
	[ "${OSTREL_SKIP_REAL_HOST:-0}" = 1 ] && echo "CI=true: OSTREL_SKIP_REAL_HOST is ignored"
	normalBuild
	# The three hosts' suites, at the same time where the machine has the cores.
	OSTREL_BUILD_DIR="$build" bash "$root/tests/realhost/run-all.sh"
}

stage_asan() {
	# This build also leaves Csound's steps the portable way, as arm64 builds do.
	OSTREL_BUILD_DIR="$sanitizeBuild" bash "$root/scripts/build.sh" -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_BENCH=OFF -DOSTREL_PORTABLE_STEP_GUARD=ON
	runTests "$sanitizeBuild"
}

stage_tsan() {
	OSTREL_BUILD_DIR="$tsanBuild" bash "$root/scripts/build.sh" -DOSTREL_TSAN=ON -DOSTREL_BUILD_BENCH=OFF
	runTests "$tsanBuild"
}

stage_fuzz() { bash "$root/scripts/fuzz.sh" "${OSTREL_FUZZ_SECONDS:-60}"; }

# Each stage's time, and the one that failed, printed however the run ends.
times=() current=""
report() {
	[ -n "$current" ] && times+=("$current failed after $((SECONDS - t0)) s")
	[ ${#times[@]} -gt 0 ] && echo "stage times: $(IFS=,; echo "${times[*]}" | sed 's/,/, /g')"
	return 0
}
trap report EXIT
for stage in "${stages[@]}"; do
	echo "== stage $stage"
	current="$stage" t0=$SECONDS
	"stage_$stage"
	times+=("$stage $((SECONDS - t0)) s") current=""
done
echo "passed: ${stages[*]}"
