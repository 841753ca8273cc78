#!/usr/bin/env bash
# The plug-in in a real Rack host: the kit's check on this checkout (the real
# SDK builds it with the Makefile, `make dist` leaves a folder Rack loads,
# patches run, save and quit), then the SDK build's log must hold no compiler
# warning, then every test in turn. Ends with "realhost: N passed, N failed"
# and exits 1 on any failure.
#
# By default the host is Rack v1.1.6 (../shared/real-rack/real-rack.sh, or
# REAL_RACK, with its cache REAL_RACK_CACHE) and the tests are
# tests/realhost/test-*.sh. With OSTREL_RACK_HOST=2 (run-rack2.sh) it is Rack
# v2.4.1 (REAL_RACK2, REAL_RACK2_CACHE) and tests/realhost/rack2/test-*.sh;
# with OSTREL_RACK_HOST=win (run-rack2-win.sh) Rack v2.4.1 for Windows under
# Wine (REAL_RACK2_WIN, REAL_RACK2_WIN_CACHE) and tests/realhost/win/test-*.sh.
# Each cache is outside the checkout (default the kit's own, under TMPDIR).
set -u
. "$(dirname "$0")/lib.sh"
passed=0 failed=0 t0=$SECONDS
kit="$(basename "$REAL_RACK")" host="${OSTREL_RACK_HOST:-1}"
major="$host"; [ "$host" = win ] && major=2
tests="$here"; [ "$host" = 2 ] && tests="$here/rack2"; [ "$host" = win ] && tests="$here/win"
count() { if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi; }
summary() { echo "realhost: $passed passed, $failed failed ($((SECONDS - t0)) s)"; [ "$failed" -eq 0 ]; exit $?; }

if [ ! -f "$REAL_RACK" ]; then
	echo "FAIL $kit: no such file $REAL_RACK (set REAL_RACK$([ "$host" = 2 ] && echo 2)$([ "$host" = win ] && echo 2_WIN) to it)"
	failed=1; summary
fi
# The kit reads the manifest in the checkout; the Makefile writes it from
# plugin.json.in (and again, for the SDK, in the kit's copy).
if ! make -s -C "$root" RACK_MAJOR="$major" manifest; then
	echo "FAIL the Makefile could not write plugin.json from plugin.json.in"
	failed=1; summary
fi

# check's own report of every step goes to a file; its result lines are shown.
checkLog="$reports/check.log"
echo "== $kit check (each step's report: $checkLog)"
bash "$REAL_RACK" check "$root" 2>"$checkLog" | tee "$reports/check.txt"
status=${PIPESTATUS[0]}
count "$status"
if [ "$status" -ne 0 ]; then
	grep "^$P check failed" "$reports/check.txt" >/dev/null || echo "$P check failed: $(tail -1 "$checkLog")"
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

for test in "$tests"/test-*.sh; do
	echo "== $(basename "$test")"
	bash "$test"
	count $?
done
summary
