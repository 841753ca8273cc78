#!/usr/bin/env bash
# Every example's panel in Rack 2 (a GUI run at scale 2, cropped by its form
# colour) against the stand-in's render of it (ostrelrack render --scale 2),
# lights and their halos left out (they animate): at most 0.02 % of the
# panel's pixels may differ by more than 64 of 255 in a channel, the tolerance
# of the Rack v1 comparison, since the differences are the same rasterizers'
# (NanoVG's GL path against Cairo; see ../test-panels-match-stand-in.sh).
#
# Rack 2's own additions do not reach the panel: its panel border is drawn by
# the background SVG panel, under the form, and the jack shadow is drawn as in
# Rack v1. Measured against Rack v1's screenshot of the same panel: at most 2
# levels apart outside the lights, in every example (printed below when a
# Rack v1 run of tests/realhost/run.sh left its shots in REAL_RACK_CACHE).
set -u
OSTREL_RACK_HOST=2
v1Shots="${REAL_RACK_CACHE:-${TMPDIR:-/tmp}/real-rack}/shots"
. "$(dirname "$0")/../lib.sh"
TOLERANCE=64
MAX_FRACTION=0.0002
ostrelrack="${OSTREL_BUILD_DIR:-$root/build-cmake}/tools/ostrelrack"
[ -x "$ostrelrack" ] || { fail "no $ostrelrack (build first, or set OSTREL_BUILD_DIR)"; finish; }

for csd in "$root"/OstrelRack.csd "$root"/examples/*.csd; do
	name="$(basename "$csd" .csd)"
	standIn="$reports/rack2-match-$name.stand-in.png"
	if ! "$ostrelrack" render "$csd" --png "$standIn" --scale 2 >"$reports/rack2-match-$name.render.txt" 2>&1; then
		fail "$name: ostrelrack render failed (see $reports/rack2-match-$name.render.txt)"
		continue
	fi
	rack "rack2-match-$name" --patch module-only --csd "$csd" --scale 2 --seconds 4
	real="$(shot "rack2-match-$name" | sed 's/\.png$/.panel.png/')"
	if ! ranCleanly "$name at scale 2" || [ ! -f "$real" ]; then
		continue
	fi
	masks=($("$ostrelrack" inspect --json "$csd" 2>/dev/null |
		jq -r '.[] | select(.isLight) | .bounds as [$x, $y, $w, $h] | "--mask=\($x - 1.5 * $w),\($y - 1.5 * $h),\(4 * $w),\(4 * $h)"'))
	if result="$(python3 "$here/panel-diff.py" "$standIn" "$real" --scale 2 "${masks[@]}" --tolerance "$TOLERANCE" \
		--max-fraction "$MAX_FRACTION" --diff "$reports/rack2-match-$name.diff.ppm")"; then
		ok "$name: Rack 2's panel matches the stand-in's render ($result)"
	else
		fail "$name: Rack 2's panel against the stand-in's render: $result, where at most 0.02 % may differ (see $reports/rack2-match-$name.diff.ppm, $standIn, $real)"
	fi
	if [ -f "$v1Shots/match-$name.panel.png" ]; then
		echo "  against Rack v1's screenshot: $(python3 "$here/panel-diff.py" "$v1Shots/match-$name.panel.png" "$real" --scale 2 "${masks[@]}" --tolerance 2 --max-fraction 1)"
	fi
done
finish
