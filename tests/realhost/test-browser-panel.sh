#!/usr/bin/env bash
# The panel without a module, which Rack makes for its module browser and for
# its own screenshot of every module (Rack -t, the kit's thumbs): the default
# instrument's panel, read from the plug-in's <slug>.csd alone. In the
# screenshots, the default instrument's jacks, knobs and lamp (read from
# OstrelRack.csd) stand where the plain background has none (the screenshot of
# an instrument without controls, fixtures/no-controls.csd), the lamp lit in
# its colour; a wider instrument (fixtures/browser-panel.csd) gives a
# screenshot as wide as its form, its knob at its default and its button off;
# and making the panels echoes none of the file's lines.
set -u
. "$(dirname "$0")/lib.sh"
needsBuild

# thumbs NAME [--csd FILE]: Rack's screenshots with that default instrument;
# the OstrelRack one is $png, and $s its image pixels per panel pixel.
thumbs() {
	local name="$1" size; shift
	report="$reports/$name.txt"
	png="$(rundir "$name")/user/screenshots/OstrelRack/OstrelRack.png"
	bash "$REAL_RACK" thumbs --name "$name" "$@" >"$report" 2>&1
	if ! grep -q "): exit code 0$" "$report" || [ ! -f "$png" ]; then
		fail "$name: Rack -t made no OstrelRack screenshot, or did not end cleanly (see $report)"
		return 1
	fi
	size="$(pixels size "$png")"
	s=$((${size#*x} / 380))
	[ "$s" -ge 1 ] || { fail "$name: a screenshot of $size is lower than a panel (see $png)"; return 1; }
}
# The colour of panel pixel X Y in a screenshot at scale $s.
at() { pixels at "$1" $(($2 * s)) $(($3 * s)); }
# Whether two R,G,B colours are within TOLERANCE in every channel (a colour
# not read, off the picture, is near none).
near() { [ -n "$1" ] && [ -n "$2" ] && awk -F, -v a="$1" -v b="$2" -v t="$3" 'BEGIN { split(a, x, ","); split(b, y, ",")
	for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d > t || -d > t) exit 1 } }'; }
# "x y w h" of every line of a type in a .csd.
boundsOf() { sed -n "s/^$1 .*bounds(\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)).*/\1 \2 \3 \4/p" "$2"; }
# The panel point each widget of a .csd is looked at, as "what x y": a jack's
# centre (its artwork is 24 px square), a knob's face, a lamp's centre.
widgetPoints() {
	boundsOf cvinput "$1" | awk '{ print "input", $1 + 12, $2 + 12 }'
	boundsOf cvoutput "$1" | awk '{ print "output", $1 + 12, $2 + 12 }'
	boundsOf rslider "$1" | awk '{ print "knob", $1 + int($3 * 0.5106918), $2 + int($4 * 0.37735847) }'
	boundsOf light "$1" | awk '{ print "lamp", $1 + int($3 / 2), $2 + int($3 / 2) }'
}
# Whether a run printed any line of a .csd's interface section, or a knob's banner, on its output or in its log.
echoed() {
	local dir="$(rundir "$1")"
	grep -aqF -e "$(grep -m1 '^form ' "$2")" -e "++++++++++" "$dir/stdout.txt" "$dir/user/log.txt"
}

csd="$root/OstrelRack.csd"
thumbs browser-plain --csd "$fixtures/no-controls.csd" || finish
plain="$png"
thumbs browser-default || finish
default="$png"
[ "$(pixels size "$default")" = "$(pixels size "$plain")" ] &&
	ok "the default instrument's screenshot is $(pixels size "$default"), as wide as its form of $(formWidth "$csd") px" ||
	fail "the default instrument's screenshot is $(pixels size "$default"), the plain background's $(pixels size "$plain") (see $default)"
points="$(widgetPoints "$csd")"
[ "$(wc -l <<<"$points")" -ge 4 ] || fail "too few jacks, knobs and lamps read from $csd: $points"
while read -r what x y; do
	shown="$(at "$default" "$x" "$y")" bare="$(at "$plain" "$x" "$y")"
	if near "$shown" "$bare" 24; then
		fail "the default instrument's $what at $x, $y is not in the screenshot: $shown, as the plain background's $bare (see $default)"
	else
		ok "the default instrument's $what at $x, $y: $shown where the plain background has $bare"
	fi
done <<<"$points"
lampColour="$(grep -m1 '^light ' "$csd" | grep -oE ' colour\([0-9]+, *[0-9]+, *[0-9]+' | grep -oE '[0-9]+, *[0-9]+, *[0-9]+' | tr -d ' ')"
read -r _ x y <<<"$(grep '^lamp' <<<"$points" | head -1)"
near "$(at "$default" "$x" "$y")" "$lampColour" 40 && ok "the lamp is lit in its colour $lampColour, as without a module" ||
	fail "the lamp at $x, $y shows $(at "$default" "$x" "$y"), not its colour $lampColour lit (see $default)"
echoed browser-default "$csd" && fail "making the panel without a module printed the interface lines (see $(rundir browser-default)/stdout.txt)" ||
	ok "making the panel without a module printed none of its interface lines"

# fixtures/browser-panel.csd, by its numbers: the form is 180 px wide in
# 30, 60, 90; the knob (20, 40, 80, 80) has its centre at 60, 70 and a radius
# of 40, and its default of 3 on 0..4 puts its pointer dot (80, 80, 80, 6 px
# round) at 76, 66 and its tracker over the top of the track (60, 38), which a
# knob at its minimum leaves black; the button's off face is 200, 30, 30; the
# lamp at 140, 110 is green; the jacks' centres, at 32, 312 and 148, 312, are
# the artwork's innermost circle, 10, 10, 10 (res/Port.svg).
wide="$fixtures/browser-panel.csd"
thumbs browser-wide --csd "$wide" || finish
[ "$(pixels size "$png")" = "$((180 * s))x$((380 * s))" ] && ok "a form of size(180, 380) gives a screenshot of $(pixels size "$png")" ||
	fail "a form of size(180, 380) gives a screenshot of $(pixels size "$png") (see $png)"
while read -r x y colour tolerance what; do
	shown="$(at "$png" "$x" "$y")"
	near "$shown" "$colour" "$tolerance" && ok "$what: $shown at $x, $y" ||
		fail "$what: $shown at $x, $y, not $colour (see $png)"
done <<'EOF'
170 200 30,60,90 2 the form's colour
76 66 80,80,80 30 the knob's pointer at its default
60 38 250,180,40 30 the knob's tracker up to its default
116 64 200,30,30 30 the button's off face
140 110 0,255,0 60 the lamp lit green
32 312 10,10,10 24 the input jack
148 312 10,10,10 24 the output jack
EOF
finish
