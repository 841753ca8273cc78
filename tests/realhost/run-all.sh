#!/usr/bin/env bash
# The plug-in in every real host of lib.sh's table: each host's suite (run.sh
# with OSTREL_RACK_HOST set: the kit's check, the build's warnings, then its
# tests), all at the same time when the machine has the cores for them
# (OSTREL_REALHOST_CORES, default 6, or more), else one after the other. Each
# host's output goes to a log of its own, in its cache
# (<cache>/realhost/suite.log), and is printed whole when it has ended, in the
# table's order. Ends with one line per host and exits 1 when any failed.
#
# The kits and caches are those of run.sh (REAL_RACK, REAL_RACK_CACHE,
# REAL_RACK2, ...). The hosts never share a cache: the Windows suite runs its
# Linux Rack 2 comparisons in a cache of its own, inside the Windows one.
set -u
. "$(dirname "$0")/lib.sh"
cores="${OSTREL_REALHOST_CORES:-6}"
mapfile -t all < <(hostNames)
declare -A log pid took status

# suite HOST: that host's run.sh into its log; returns its exit status.
suite() {
	local t0=$SECONDS result
	OSTREL_RACK_HOST="$1" bash "$here/run.sh" >"${log[$1]}" 2>&1
	result=$?
	echo "$((SECONDS - t0))" >"${log[$1]}.seconds"
	return $result
}
for h in "${all[@]}"; do
	log[$h]="$(OSTREL_RACK_HOST="$h" bash -c '. "$1"; echo "$reports/suite.log"' _ "$here/lib.sh")"
done

if [ "$(nproc)" -ge "$cores" ]; then
	echo "== the real hosts' suites at the same time ($(nproc) cores): ${all[*]}"
	for h in "${all[@]}"; do
		suite "$h" &
		pid[$h]=$!
	done
fi
for h in "${all[@]}"; do
	if [ -n "${pid[$h]:-}" ]; then
		wait "${pid[$h]}"
	else
		suite "$h"
	fi
	status[$h]=$?
	took[$h]="$(cat "${log[$h]}.seconds" 2>/dev/null)"
	echo "== host $h ($(hostRow "$h" | awk '{ print $5 }')), its log ${log[$h]}:"
	cat "${log[$h]}"
done

echo "== the real hosts"
failed=0
for h in "${all[@]}"; do
	result="$(grep '^realhost: ' "${log[$h]}" | tail -1)"
	if [ "${status[$h]}" -eq 0 ]; then verdict=passed; else verdict=FAILED failed=1; fi
	echo "host $h ($(hostRow "$h" | awk '{ print $5 }')): $verdict in ${took[$h]:-?} s: ${result:-no summary line (see ${log[$h]})}"
done
exit "$failed"
