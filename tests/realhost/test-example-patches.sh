#!/usr/bin/env bash
# Every examples/*.vcv opens in the real host with its example installed under
# the name the patch gives it: no crash, and the patch as Rack saves it holds
# all the patch's modules and cables, so each example is wired with the host's
# Core modules as its patch says. In a window (the kit's --also installs the
# example) the Ctrl+S save round-trips; headless (Rack -h, in a user folder
# laid out here) the example's module type loads with no warning naming it,
# plays, and what Rack saves as it quits keeps every cable.
set -u
. "$(dirname "$0")/lib.sh"
window=false; runsHere window && window=true
$window || runsHere headless || finish
for patch in "$root"/examples/*.vcv; do
	name="$(basename "$patch" .vcv)"
	csd="$root/examples/$name.csd"
	slug="$(jq -r '[.modules[] | select(.plugin != "Core") | .plugin] | first' "$patch")"
	cables="$(jq '.cables | length' "$patch")"
	if [ ! -f "$csd" ] || [ -z "$slug" ] || [ "$slug" = null ] || [ "$cables" -eq 0 ]; then
		fail "$name.vcv: needs examples/$name.csd, one module of the example's own and cables (found slug $slug, $cables cables)"
		continue
	fi
	if $window; then
		rack "patch-$name" --patch "$patch" --also "$slug:$csd" --seconds 3
		ranCleanly "examples/$name.vcv" || continue
		saved="$(savedPatch "patch-$name")"
		kept="$(jq '.cables | length' "$saved" 2>/dev/null)"
		if [ "$(field patch-roundtrip)" = ok ] && [ "$kept" = "$cables" ]; then
			ok "examples/$name.vcv opens with $slug and its $cables cables, and saves them all"
		else
			fail "examples/$name.vcv: round-trip $(field patch-roundtrip), $kept of $cables cables saved (see $report)"
		fi
	else
		dir="$(rundir "patch-$name")"
		userFolder "$dir" "$slug:$csd"
		headless "$dir" "$patch" 3
		status=$?
		kept="$(jq '.cables | length' "$dir/user/autosave/patch.json" 2>/dev/null)"
		if [ "$status" -eq 0 ] && loadedIn "$dir/log.txt" "$slug" && ! grep -q 'Fatal signal' "$dir/log.txt" &&
			grep -aq 'sr = 44100.0' "$dir/stdout.txt" && ! grep -aq 'could not compile' "$dir/stdout.txt" && [ "$kept" = "$cables" ]; then
			ok "examples/$name.vcv plays headless with $slug, and Rack saves its $cables cables as it quits"
		else
			fail "examples/$name.vcv headless: exit $status, $kept of $cables cables in the autosave (see $dir/log.txt, $dir/stdout.txt)"
		fi
	fi
done
finish
