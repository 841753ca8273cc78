#!/usr/bin/env bash
# The plug-in in the real Rack v1.1.6 host: real-rack.sh check on this
# checkout (the real SDK builds it with the Makefile, `make dist` leaves a
# folder Rack loads, two patches run, save and quit), then the SDK build's log
# must hold no compiler warning, then every tests/realhost/test-*.sh in turn.
# Ends with "realhost: N passed, N failed" and exits 1 on any failure.
#
# REAL_RACK is real-rack.sh (default ../shared/real-rack/real-rack.sh from the
# checkout), REAL_RACK_CACHE its cache, outside the checkout (default the
# script's own, ${TMPDIR:-/tmp}/real-rack).
set -u
. "$(dirname "$0")/lib.sh"
passed=0 failed=0 t0=$SECONDS
count() { if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi; }
summary() { echo "realhost: $passed passed, $failed failed ($((SECONDS - t0)) s)"; [ "$failed" -eq 0 ]; exit $?; }

if [ ! -f "$REAL_RACK" ]; then
	echo "FAIL real-rack.sh: no such file $REAL_RACK (set REAL_RACK to it)"
	failed=1; summary
fi

# check's own report of every step goes to a file; its result lines are shown.
checkLog="$reports/check.log"
echo "== real-rack.sh check (each step's report: $checkLog)"
bash "$REAL_RACK" check "$root" 2>"$checkLog" | tee "$reports/check.txt"
status=${PIPESTATUS[0]}
count "$status"
if [ "$status" -ne 0 ]; then
	grep '^real-rack check failed' "$reports/check.txt" >/dev/null || echo "real-rack check failed: $(tail -1 "$checkLog")"
	echo "the real-host tests need a plug-in that passes check; they did not run"
	summary
fi

buildLog="$REAL_RACK_CACHE/logs/plugin-build.log"
warnings="$(grep -c 'warning:' "$buildLog")"
if [ "$warnings" -eq 0 ]; then
	echo "ok the plug-in builds against the real SDK without a compiler warning"
	count 0
else
	echo "FAIL the plug-in builds against the real SDK with $warnings compiler warning(s) (see $buildLog):"
	grep 'warning:' "$buildLog" | head -5 | sed 's/^/  /'
	count 1
fi

for test in "$here"/test-*.sh; do
	echo "== $(basename "$test")"
	bash "$test"
	count $?
done
summary
