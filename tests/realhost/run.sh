#!/usr/bin/env bash
# The plug-in in one real Rack host: the kit's check on this checkout (the
# real SDK builds it with the Makefile, `make dist` leaves a folder Rack loads,
# patches run, save and quit), then the SDK build's log must hold no compiler
# warning, then every tests/realhost/test-*.sh in turn, but those that lib.sh's
# table says do not run in this host (each named with the reason). Ends with
# "realhost: N passed, N failed" and exits 1 on any failure.
#
# OSTREL_RACK_HOST names the host, a row of lib.sh's table: 1 (the default,
# Rack v1.1.6: ../shared/real-rack/real-rack.sh, or REAL_RACK, with its cache
# REAL_RACK_CACHE), 2 (run-rack2.sh: Rack v2.4.1, REAL_RACK2, REAL_RACK2_CACHE)
# or win (run-rack2-win.sh: Rack v2.4.1 for Windows under Wine,
# REAL_RACK2_WIN, REAL_RACK2_WIN_CACHE). Each cache is outside the checkout
# (default the kit's own, under TMPDIR). run-all.sh runs every host's.
set -u
. "$(dirname "$0")/lib.sh"
passed=0 failed=0 t0=$SECONDS
kit="$(basename "$REAL_RACK")" notRun=0
export OSTREL_RACK_HOST="$host"
count() { if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi; }
summary() { echo "realhost: $passed passed, $failed failed, $notRun not run in $P ($((SECONDS - t0)) s)"; [ "$failed" -eq 0 ]; exit $?; }

if [ ! -f "$REAL_RACK" ]; then
	echo "FAIL $kit: no such file $REAL_RACK (set $(hostField 3) to it)"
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

for test in "$here"/test-*.sh; do
	name="$(basename "$test" .sh)"
	why="$(whyNot "${name#test-}")"
	if [ -n "$why" ]; then
		echo "== $(basename "$test"): not run in $P: $why"
		notRun=$((notRun + 1))
		continue
	fi
	echo "== $(basename "$test")"
	bash "$test"
	count $?
done
summary
