#!/usr/bin/env bash
# Every example's panel as the stand-in renders it (ostrelrack render) against
# the real host's screenshot of it (a window run at scale 2, cropped by its
# form colour), text included and lights with their halos left out (they
# animate).
#
# Tolerance: a pixel counts as different when one of its channels differs by
# more than 64 of 255, and at most 0.02 % of a panel's pixels (about 35 of the
# 170000 an 8 HP panel has outside its lights) may. Both hosts fill the same
# shapes and glyph outlines at the same places, with different rasterizers:
# NanoVG's GL path feathers edges by a pixel and draws glyphs from an atlas
# rasterized at twice the picture's resolution, Cairo fills with exact
# coverage. That leaves a seam of partly covered pixels around knobs, arcs and
# letters that differ by up to 61 levels (measured on every example in Rack
# v1: none beyond 64, 0.01 to 0.03 % beyond 48, 0.2 to 0.4 % beyond 32). One
# label moved by a pixel puts about 0.08 % of the panel beyond 64; text drawn
# 14 % too large put 2 to 4 % there.
#
# Rack 2's own additions do not reach the panel: its panel border is drawn by
# the background SVG panel, under the form, and the jack shadow is drawn as in
# Rack v1. Measured against Rack v1's screenshot of the same panel: at most 2
# levels apart outside the lights, in every example (printed below, in Rack 2,
# when a Rack v1 run of this test left its shots in Rack v1's cache).
set -u
. "$(dirname "$0")/lib.sh"
TOLERANCE=64
MAX_FRACTION=0.0002
needsTool
v1Shots="$(cacheOf 1)/shots"

for csd in "$root"/OstrelRack.csd "$root"/examples/*.csd; do
	name="$(basename "$csd" .csd)"
	what="$name: the stand-in's panel matches the real host's screenshot"
	standIn="$reports/match-$name.stand-in.png"
	if ! "$tool" render "$csd" --png "$standIn" --scale 2 >"$reports/match-$name.render.txt" 2>&1; then
		fail "$what: ostrelrack render failed (see $reports/match-$name.render.txt)"
		continue
	fi
	rack "match-$name" --patch module-only --csd "$csd" --scale 2 --seconds 4
	real="$(shot "match-$name" | sed 's/\.png$/.panel.png/')"
	ranCleanly "$name at scale 2" || continue
	if ! [[ "$(field panel)" == *panel.png\ [0-9]*x[0-9]* ]] || [ ! -f "$real" ]; then
		fail "$what: the real host gave no panel crop (see $report)"
		continue
	fi
	masks=($(lampMasks "$csd"))
	if result="$(python3 "$here/panel-diff.py" "$standIn" "$real" --scale 2 "${masks[@]}" --tolerance "$TOLERANCE" \
		--max-fraction "$MAX_FRACTION" --diff "$reports/match-$name.diff.ppm")"; then
		ok "$what ($result)"
	else
		fail "$what: $result, where at most $(awk "BEGIN { print $MAX_FRACTION * 100 }") % may differ (differing pixels in $reports/match-$name.diff.ppm; pictures $standIn and $real)"
	fi
	if [ "$major" = 2 ] && [ -f "$v1Shots/match-$name.panel.png" ]; then
		echo "  against Rack v1's screenshot: $(python3 "$here/panel-diff.py" "$v1Shots/match-$name.panel.png" "$real" --scale 2 "${masks[@]}" --tolerance 2 --max-fraction 1)"
	fi
done
finish
