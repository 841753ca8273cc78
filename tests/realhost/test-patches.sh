#!/usr/bin/env bash
# A patch with the module between Core modules, knobs away from their defaults
# and cables in and out (fixtures/knobs-and-cables.vcv, a Rack v1 patch, which
# Rack 2 opens too) saves as it was loaded, with its knob values and cables;
# the saved patch (in Rack 2 a zstd archive) loaded again saves the same
# again, to the file it was opened from. The knob values are exact in binary:
# Rack keeps parameters as floats and writes them back as such.
set -u
. "$(dirname "$0")/lib.sh"
patch="$fixtures/knobs-and-cables.vcv"

rack patch-first --patch "$patch" --seconds 3
ranCleanly "the fixture patch" || finish
first="$(savedPatch patch-first)"
if [ "$(field patch-roundtrip)" = ok ]; then
	ok "the fixture's modules, knob values and cables are in its Ctrl+S save and in the autosave"
else
	fail "the fixture's round-trip: $(field patch-roundtrip) (see $report)"
fi
knobs="$(jq -c '[.modules[] | select(.model == "OstrelRack") | .params[] | select(.id < 2) | .value]' "$first" 2>/dev/null)"
if [ "$knobs" = "[1.625,0.8125]" ] && [ "$(cablesOf "$first")" = "$(cablesOf "$patch")" ]; then
	ok "the save holds Tune 1.625, Level 0.8125 and the three cables"
else
	fail "the save holds knobs $knobs and cables $(cablesOf "$first"), not the fixture's (see $first)"
fi

rack patch-second --patch "$(rundir patch-first)/patch.vcv" --seconds 3
ranCleanly "the saved patch loaded again" || finish
second="$(savedPatch patch-second)"
# Rack v1's kit wants the save to differ from the file opened; here it must
# not, so the saves are compared directly.
if [ "$major" = 2 ]; then
	[ "$(field patch-roundtrip)" = ok ] && ok "the save opened again round-trips" || fail "the save opened again: round-trip $(field patch-roundtrip) (see $report)"
fi
if [ -n "$(patchShape "$first")" ] && [ "$(patchShape "$first")" = "$(patchShape "$second")" ] &&
	[ "$(patchShape "$(autosavedPatch patch-second)")" = "$(patchShape "$first")" ] &&
	grep -qF "Saving patch $(hostPath "$(rundir patch-second)/patch.vcv")" "$(field log)"; then
	ok "the saved patch loads and saves again identical, to the file it was opened from"
else
	fail "the saved patch loaded again saves differently: compare $first with $second and $(autosavedPatch patch-second)"
fi
finish
