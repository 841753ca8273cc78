# Shared by the status band's real-host tests (sourced after lib.sh, not run):
# where the band of a panel found in a screenshot is, and what it must show.

# The largest channel difference between two R,G,B colours.
apart() { awk -F, -v a="$1" -v b="$2" 'BEGIN { split(a, x, ","); split(b, y, ","); m = 0
	for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > m) m = d }; print m }'; }

# The sum of channels of the brightest pixel of screen row Y from X0 to X1.
brightest() { local png="$1" y="$2" x0="$3" x1="$4" x best=0 sum
	for ((x = x0; x <= x1; x++)); do
		sum="$(pixels at "$png" "$x" "$y" | awk -F, '{ print $1 + $2 + $3 }')"
		[ "$sum" -gt "$best" ] && best="$sum"
	done
	echo "$best"; }

# bandPlaces BOX: from the panel's box (x y w h in the screenshot, found by the
# form's colour, which the band covers at the top) sets top (the panel's top
# row), band (a pixel of the band's left margin, on its text's row) and below
# (a pixel of the form just below one line of band).
bandPlaces() {
	read -r bx by bw bh <<<"$1"
	top=$((by + bh - 379))
	band="$((bx + 1)) $((top + 8))" below="$((bx + 1)) $((top + 24))"
}

# bandShown SHOT CSD: the band at the top of the panel (bandPlaces first): dark
# red, white text, and one line high, the form's colour just below it.
bandShown() {
	local shot="$1" csd="$2" colour text
	colour="$(pixels at "$shot" $band)"
	if awk -F, '{ exit !($1 > $2 + 60 && $1 > $3 + 60) }' <<<"$colour"; then
		ok "the status band shows at the top of the panel ($colour)"
	else
		fail "no status band at the top of the panel: $colour at $band (see $shot)"
	fi
	text="$(brightest "$shot" $((top + 8)) $((bx + 3)) $((bx + 60)))"
	if [ "$text" -ge 700 ]; then
		ok "the band's text is white (brightest pixel $text)"
	else
		fail "the band's text is not white: brightest pixel $text on row $((top + 8)) (see $shot)"
	fi
	if [ "$(pixels at "$shot" $below)" = "$(formColour "$csd")" ]; then
		ok "the band is one line high: the form's colour starts again 24 px from the panel's top"
	else
		fail "below the band's one line the panel shows $(pixels at "$shot" $below), not the form's $(formColour "$csd") (see $shot)"
	fi
}
