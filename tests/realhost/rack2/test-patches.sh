#!/usr/bin/env bash
# Rack 2 and patches. A Rack v1 patch (fixtures/knobs-and-cables.vcv: the
# module between Core modules, knobs away from their defaults, cables in and
# out) opens in Rack 2 with its knob values and cables, and saves as it was
# loaded; that Rack 2 save (a zstd archive) opens again and saves the same.
# The knob values are exact in binary: Rack keeps parameters as floats. Run
# for Windows too (win/test-patches.sh sets OSTREL_RACK_HOST=win).
set -u
[ "${OSTREL_RACK_HOST:-}" = win ] || OSTREL_RACK_HOST=2
. "$(dirname "$0")/../lib.sh"
patch="$fixtures/knobs-and-cables.vcv"
norm='{modules: ([.modules[] | {id, plugin, model, pos, params: ([(.params // [])[] | {id, value}] | sort_by(.id))}] | sort_by(.id)),
       cables: ([.cables[] | {id, outputModuleId, outputId, inputModuleId, inputId, color}] | sort_by(.id))}'
cablesOf() { jq -c '[.cables[] | "\(.outputModuleId):\(.outputId)>\(.inputModuleId):\(.inputId)\(.color)"]' "$1" 2>/dev/null; }

rack rack2-v1-patch --patch "$patch" --seconds 3
ranCleanly "the Rack v1 patch in Rack 2" || finish
first="$(rundir rack2-v1-patch)/patch.saved.json"
[ "$(field patch-roundtrip)" = ok ] && ok "the v1 patch's modules, knob values and cables are in Rack 2's Ctrl+S save and autosave" ||
	fail "the v1 patch's round-trip in Rack 2: $(field patch-roundtrip) (see $report)"
knobs="$(jq -c '[.modules[] | select(.model == "OstrelRack") | .params[] | select(.id < 2) | .value]' "$first" 2>/dev/null)"
if [ "$knobs" = "[1.625,0.8125]" ] && [ "$(cablesOf "$first")" = "$(cablesOf "$patch")" ]; then
	ok "Rack 2 opens the v1 patch with Tune 1.625, Level 0.8125 and its three cables"
else
	fail "Rack 2's save of the v1 patch holds knobs $knobs and cables $(cablesOf "$first") (see $first)"
fi

rack rack2-v2-patch --patch "$(rundir rack2-v1-patch)/patch.vcv" --seconds 3
ranCleanly "Rack 2's own save opened again" || finish
[ "$(field patch-roundtrip)" = ok ] && ok "Rack 2's own save round-trips" || fail "Rack 2's own save's round-trip: $(field patch-roundtrip) (see $report)"
second="$(rundir rack2-v2-patch)/patch.saved.json"
if [ -n "$(jq -cS "$norm" "$first" 2>/dev/null)" ] && [ "$(jq -cS "$norm" "$first")" = "$(jq -cS "$norm" "$second" 2>/dev/null)" ]; then
	ok "Rack 2's save opened again saves the same modules, places, values and cables"
else
	fail "Rack 2's save opened again saves differently: compare $first with $second"
fi
finish
