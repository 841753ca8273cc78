#!/usr/bin/env bash
# Every example's panel as the stand-in renders it (ostrelrack render) against the
# real host's screenshot of it, both at scale 2, text included and lights left out
# (they animate). Run from the repo root; see the real-host tests' convention.
#
# Tolerance: a pixel counts as different when one of its channels differs by more
# than 64 of 255, and at most 0.02 % of a panel's pixels (about 35 of the 170000
# an 8 HP panel has outside its lights) may. Both hosts fill the same shapes and glyph outlines
# at the same places, with different rasterizers: NanoVG's GL path feathers
# edges by a pixel and draws glyphs from an atlas rasterized at twice the
# picture's resolution, Cairo fills with exact coverage. That leaves a seam of
# partly covered pixels around knobs, arcs and letters that differ by up to 61
# levels (measured on every example: none beyond 64, 0.01 to 0.03 % beyond 48,
# 0.2 to 0.4 % beyond 32). One label moved by a pixel puts about 0.08 % of the
# panel beyond 64; text drawn 14 % too large put 2 to 4 % there.
set -u
cd "$(dirname "$0")/../.." || exit 1

TOLERANCE=64
MAX_FRACTION=0.0002

build="${OSTREL_BUILD_DIR:-build-cmake}"
ostrelrack="$build/tools/ostrelrack"
real_rack="${REAL_RACK:-../shared/real-rack/real-rack.sh}"
cache="${REAL_RACK_CACHE:-${TMPDIR:-/tmp}/real-rack}"
out="$build/realhost/panels-match-stand-in"
mkdir -p "$out"
failed=0

say_fail() {
	echo "FAIL $1"
	failed=1
}

# Light boxes (and their halo, which reaches 1.5 sizes beyond them) as --mask options.
light_masks() {
	"$ostrelrack" inspect --json "$1" 2>/dev/null | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if r["isLight"]:
        x, y, w, h = r["bounds"]
        print("--mask=%g,%g,%g,%g" % (x - 1.5 * w, y - 1.5 * h, 4 * w, 4 * h))
'
}

if [ ! -x "$ostrelrack" ]; then
	echo "FAIL stand-in build: no $ostrelrack (build first, or set OSTREL_BUILD_DIR)"
	exit 1
fi

if [ ! -f "$real_rack" ]; then
	echo "FAIL real host: no $real_rack (set REAL_RACK to the path of real-rack.sh)"
	exit 1
fi

for csd in OstrelRack.csd examples/*.csd; do
	name="$(basename "$csd" .csd)"
	what="$name: the stand-in's panel matches the real host's screenshot"
	stand_in="$out/$name.stand-in.png"
	if ! "$ostrelrack" render "$csd" --png "$stand_in" --scale 2 >"$out/$name.render.txt" 2>&1; then
		say_fail "$what: ostrelrack render failed (see $out/$name.render.txt)"
		continue
	fi
	run="$out/$name.real-host.txt"
	"$real_rack" run --patch module-only --csd "$PWD/$csd" --scale 2 --seconds 4 --name "match-$name" >"$run" 2>&1
	real="$cache/shots/match-$name.panel.png"
	if ! grep -q "^real-rack panel .*panel.png [0-9]*x[0-9]*$" "$run" || [ ! -f "$real" ]; then
		say_fail "$what: the real host gave no panel crop (see $run)"
		continue
	fi
	masks=()
	while IFS= read -r m; do
		[ -n "$m" ] && masks+=("$m")
	done < <(light_masks "$csd")
	diff="$out/$name.diff.ppm"
	if result="$(python3 tests/realhost/panel-diff.py "$stand_in" "$real" --scale 2 "${masks[@]}" \
		--tolerance "$TOLERANCE" --max-fraction "$MAX_FRACTION" --diff "$diff")"; then
		echo "ok $what ($result)"
	else
		say_fail "$what: $result, where at most $(awk "BEGIN { print $MAX_FRACTION * 100 }") % may differ (differing pixels in $diff; pictures $stand_in and $real)"
	fi
done
exit "$failed"
