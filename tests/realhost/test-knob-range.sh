#!/usr/bin/env bash
# A knob draws (value - minimum) / (maximum - minimum) of its track, whatever
# the range: five knobs of range -1..1 (fixtures/knob-range.csd) set by the
# patch's parameter values to -1, -0.5, 0, 0.5 and 1 (fixtures/knob-range.vcv).
# Read off the real host's screenshot at scale 2, each knob's sector (the
# tracker colour from the track's start) ends where its value's fraction of
# the track is, from empty at -1 through half at 0 to full at 1, and its
# pointer sits there. The stand-in draws the same panel (the .csd with those
# values as the knobs' defaults, since it takes no patch) with the same
# sectors and pointers, and within the panel tests' tolerance of the
# screenshot (test-panels-match-stand-in.sh). A knob drawn as value / maximum
# would show -1 and -0.5 empty and 0 at the track's start.
set -u
. "$(dirname "$0")/lib.sh"
tool="${OSTREL_TOOL:-${OSTREL_BUILD_DIR:-$root/build-cmake}/tools/ostrelrack}"
[ -x "$tool" ] || { fail "no $tool: build the project first (scripts/build.sh)"; finish; }
csd="$fixtures/knob-range.csd"
# The knobs in the .csd's order: value, and the left and top of its bounds (70 x 70 panel px).
knobs="-1 10 40
-0.5 100 40
0 10 150
0.5 100 150
1 10 260"
tracker=217,164,65 pointer=80,80,80

# near R,G,B WANT TOLERANCE: whether the colour is within TOLERANCE of WANT in each channel.
near() { awk -F, -v want="$2" -v t="$3" 'BEGIN { split(want, w, ",") } { for (i = 1; i <= 3; i++) { d = $i - w[i]; if (d < -t || d > t) exit 1 } }' <<<"$1"; }
# trackPoint LEFT TOP FRACTION RADIUS: the picture pixel (scale 2) at that
# fraction of the track of the knob whose bounds start at LEFT, TOP, RADIUS of
# its radius from its centre (src/OstrelControlWidgets.cpp's geometry).
trackPoint() {
	awk -v l="$1" -v t="$2" -v f="$3" -v k="$4" 'BEGIN { r = 35; cx = l + 35; cy = t + 26
		a = 2.094395160675049 + f * 5.246459877490997
		printf "%d %d\n", 2 * (cx + k * r * cos(a)), 2 * (cy + k * r * sin(a)) }'
}

# knobsRead PNG WHERE: reads every knob off the panel picture PNG (panel
# pixels at scale 2): on the ring, the sector's colour at 0.1, 0.4, 0.6 and 0.9
# of the track where that is below the value's fraction, black beyond; the
# pointer's grey at the fraction itself.
knobsRead() {
	local png="$1" where="$2" value left top fraction t colour expect seen bad
	while read -r value left top; do
		fraction="$(awk -v v="$value" 'BEGIN { print (v + 1) / 2 }')"
		seen="" bad=""
		for t in 0.1 0.4 0.6 0.9; do
			colour="$(pixels at "$png" $(trackPoint "$left" "$top" "$t" 0.8))"
			if awk -v t="$t" -v f="$fraction" 'BEGIN { exit !(t < f) }'; then expect=sector; else expect=track; fi
			if [ "$expect" = sector ] && near "$colour" "$tracker" 40; then seen+=" $t lit"
			elif [ "$expect" = track ] && near "$colour" 0,0,0 40; then seen+=" $t dark"
			else bad+="; at $t of the track $colour, not the ${expect/track/black track}"; fi
		done
		colour="$(pixels at "$png" $(trackPoint "$left" "$top" "$fraction" 0.425))"
		near "$colour" "$pointer" 25 || bad+="; the pointer's place at $fraction shows $colour, not its grey $pointer"
		if [ -z "$bad" ]; then
			ok "$where: the knob at $value draws $fraction of its track (${seen# }; the pointer at $fraction)"
		else
			fail "$where: the knob at $value, whose fraction is $fraction: ${bad#; } (see $png)"
		fi
	done <<<"$knobs"
}

rack knob-range --patch "$fixtures/knob-range.vcv" --csd "$csd" --scale 2 --seconds 3
ranCleanly "the knobs of range -1..1" || finish
[ "$(field patch-roundtrip)" = ok ] || fail "the knobs' values did not survive the save: $(field patch-roundtrip) (see $report)"
real="$reports/knob-range.panel.png"
if ! box="$(panelIn "$(shot knob-range)" "$(formColour "$csd")" "$real")" || [ "$(awk '{print $3}' <<<"$box")" != 360 ]; then
	fail "no 360 px panel of colour $(formColour "$csd") in the screenshot (found: ${box:-none}; see $(shot knob-range))"; finish
fi
knobsRead "$real" "$P"

# The stand-in's drawing of the same knobs: their values as the defaults.
standInCsd="$reports/knob-range.stand-in.csd" standIn="$reports/knob-range.stand-in.png"
awk -v values="$(cut -d' ' -f1 <<<"$knobs" | paste -sd' ')" 'BEGIN { n = split(values, v, " ") }
	/^rslider / { k++; sub(/range\(-1, 1, 0\)/, "range(-1, 1, " v[k] ")") } { print }' "$csd" >"$standInCsd"
if ! "$tool" render "$standInCsd" --png "$standIn" --scale 2 --quiet >"$reports/knob-range.render.txt" 2>&1; then
	fail "ostrelrack render failed (see $reports/knob-range.render.txt)"; finish
fi
knobsRead "$standIn" "the stand-in"
if result="$(python3 "$here/panel-diff.py" "$standIn" "$real" --scale 2 --tolerance 64 --max-fraction 0.0002 \
	--diff "$reports/knob-range.diff.ppm")"; then
	ok "the stand-in's knobs match the real host's screenshot ($result)"
else
	fail "the stand-in's knobs differ from the real host's screenshot: $result (differing pixels in $reports/knob-range.diff.ppm; pictures $standIn and $real)"
fi
finish
