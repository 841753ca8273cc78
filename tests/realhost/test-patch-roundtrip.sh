#!/usr/bin/env bash
# A patch with the module between Core modules, knobs away from their defaults
# and cables in and out, saves as it was loaded; the saved patch loaded again
# saves the same again. The knob values are exact in binary: Rack keeps
# parameters as floats and writes them back as such.
set -u
. "$(dirname "$0")/lib.sh"
patch="$fixtures/knobs-and-cables.vcv"
# What must survive: the modules where they were, the module's parameters (all
# of them once saved) and every cable with its ends and colour.
norm='{modules: ([.modules[] | {id, plugin, model, pos, params: ([(.params // [])[] | {id, value}] | sort_by(.id))}] | sort_by(.id)),
       cables: ([.cables[] | {id, outputModuleId, outputId, inputModuleId, inputId, color}] | sort_by(.id))}'

rack roundtrip-first --patch "$patch" --seconds 3
ranCleanly "the fixture patch" || finish
first="$(rundir roundtrip-first)/patch.vcv"
if [ "$(field patch-roundtrip)" = ok ]; then
	ok "the fixture's modules, knob values and cables are in its Ctrl+S save and in the autosave"
else
	fail "the fixture's round-trip: $(field patch-roundtrip) (see $report)"
fi
knobs="$(jq -c '[.modules[] | select(.model == "OstrelRack") | .params[] | select(.id < 2) | .value]' "$first" 2>/dev/null)"
cables="$(jq -c '[.cables[] | "\(.outputModuleId):\(.outputId)>\(.inputModuleId):\(.inputId)\(.color)"]' "$first" 2>/dev/null)"
if [ "$knobs" = "[1.625,0.8125]" ] && [ "$cables" = "$(jq -c '[.cables[] | "\(.outputModuleId):\(.outputId)>\(.inputModuleId):\(.inputId)\(.color)"]' "$patch")" ]; then
	ok "the save holds Tune 1.625, Level 0.8125 and the three cables"
else
	fail "the save holds knobs $knobs and cables $cables, not the fixture's (see $first)"
fi

rack roundtrip-second --patch "$first" --seconds 3
ranCleanly "the saved patch loaded again" || finish
second="$(rundir roundtrip-second)"
# The script's own round-trip check wants the save to differ from the file
# opened; here it must not, so the saves are compared directly.
if [ "$(jq -cS "$norm" "$first" 2>/dev/null)" = "$(jq -cS "$norm" "$second/patch.vcv" 2>/dev/null)" ] &&
	[ "$(jq -cS "$norm" "$second/user/autosave-v1.vcv" 2>/dev/null)" = "$(jq -cS "$norm" "$first")" ] &&
	grep -q "Saving patch $second/patch.vcv" "$(field log)"; then
	ok "the saved patch loads and saves again identical"
else
	fail "the saved patch loaded again saves differently: compare $first with $second/patch.vcv and $second/user/autosave-v1.vcv"
fi
finish
