#!/usr/bin/env bash
# Every examples/*.vcv opens in the real host with its example installed under
# the name the patch gives it: no crash, and the patch as Rack saves it holds
# all the patch's modules and cables, so each example is wired with the host's
# Core modules as its patch says.
set -u
. "$(dirname "$0")/lib.sh"
for patch in "$root"/examples/*.vcv; do
	name="$(basename "$patch" .vcv)"
	csd="$root/examples/$name.csd"
	slug="$(jq -r '[.modules[] | select(.plugin != "Core") | .plugin] | first' "$patch")"
	cables="$(jq '.cables | length' "$patch")"
	if [ ! -f "$csd" ] || [ -z "$slug" ] || [ "$slug" = null ] || [ "$cables" -eq 0 ]; then
		fail "$name.vcv: needs examples/$name.csd, one module of the example's own and cables (found slug $slug, $cables cables)"
		continue
	fi
	rack "patch-$name" --patch "$patch" --also "$slug:$csd" --seconds 3
	ranCleanly "examples/$name.vcv" || continue
	saved="$(rundir "patch-$name")/patch.vcv"
	kept="$(jq '.cables | length' "$saved" 2>/dev/null)"
	if [ "$(field patch-roundtrip)" = ok ] && [ "$kept" = "$cables" ]; then
		ok "examples/$name.vcv opens with $slug and its $cables cables, and saves them all"
	else
		fail "examples/$name.vcv: round-trip $(field patch-roundtrip), $kept of $cables cables saved (see $report)"
	fi
done
finish
