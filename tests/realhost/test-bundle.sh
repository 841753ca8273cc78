#!/usr/bin/env bash
# A folder made by `ostrelrack bundle` from an example, installed under a new
# name beside the default module, loads in the real host, draws its panel and
# plays: its LFO B, set to a square wave in the patch, lights the plug of its
# cable to Core Audio.
#
# The folder comes from the plug-in that the real SDK built (the kit's check's
# `make dist`), and is installed exactly as bundle laid it out: the run uses a
# cache folder of its own beside the real one, whose built plug-in is the
# bundled folder, and the default module is installed beside it with --also
# (from the same SDK build).
set -u
. "$(dirname "$0")/lib.sh"
needsTool
needsBuild
from="$built/dist/OstrelRack"
name=BundledLfo
csd="$root/examples/04-dual-lfo.csd"

shadow="$REAL_RACK_CACHE/bundle-cache"
rm -rf "$shadow"; mkdir -p "$shadow/plugin-src/dist" "$shadow/logs"
ln -s "$REAL_RACK_CACHE/Rack" "$shadow/Rack"
if ! "$tool" bundle "$csd" --name "$name" --dest "$shadow/plugin-src/dist" --from "$from" >"$reports/bundle.txt" 2>&1; then
	fail "ostrelrack bundle failed: $(tail -1 "$reports/bundle.txt") (see $reports/bundle.txt)"; finish
fi
folder="$shadow/plugin-src/dist/$name"
cp "$folder/plugin.json" "$shadow/plugin-src/plugin.json"
if cmp -s "$folder/plugin.so" "$from/plugin.so" && [ ! -e "$folder/STAND-IN.txt" ]; then
	ok "bundle laid out $name with the SDK build's plugin.so"
else
	fail "the bundled folder's plugin.so is not the SDK build's (see $folder)"
fi

useCache "$shadow"
rack bundled --patch "$fixtures/bundled-lfo.vcv" --also "OstrelRack:$root/OstrelRack.csd" --seconds 4
ranCleanly "the bundled folder" || finish
log="$(field log)"
for slug in "$name" OstrelRack; do
	if loadedIn "$log" "$slug"; then ok "$slug loads"; else fail "$slug did not load (see $log)"; fi
done
if [ "$(field patch-roundtrip)" = ok ]; then
	ok "the patch with $name, the default module and Core Audio saves with its cables"
else
	fail "round-trip: $(field patch-roundtrip) (see $report)"
fi

crop="$reports/bundled-panel.png"
if box="$(panelIn "$(shot bundled)" "$(formColour "$csd")" "$crop")" && [ "$(awk '{print $3}' <<<"$box")" = "$(formWidth "$csd")" ]; then
	share="$(pixels share "$crop" "$(formColour "$csd")")"
	if formShare "$share"; then
		ok "$name draws the panel of its .csd, $share of it in the form colour"
	else
		fail "$name: $share of its panel is in the form colour, not between 0.3 and 0.97 (see $crop)"
	fi
	# OUT B's jack centre (panel 98, 346): the plug light of a cable carrying the square LFO's +-5 V is lit.
	read -r bx by bw bh <<<"$box"
	plug="$(pixels at "$(shot bundled)" $((bx + 98)) $((by + bh - 379 + 346)))"
	# Lit: red or green well above blue (an unlit plug is a dark grey, such as 24,33,11). Just after the square
	# flips, the light of the old sign still fades while the new one is on, so the plug may show both at once
	# (77,107,33 and 115,112,41 were seen): either is lit.
	if awk -F, '{ m = $1 > $2 ? $1 : $2; exit !(m - $3 > 40) }' <<<"$plug"; then
		ok "$name plays: the plug of OUT B's cable is lit ($plug)"
	else
		fail "$name does not play: the plug of OUT B's cable shows $plug, not lit (see $(shot bundled))"
	fi
else
	fail "no $(formWidth "$csd") px panel of colour $(formColour "$csd") in the screenshot (found: ${box:-none}; see $(shot bundled))"
fi
finish
