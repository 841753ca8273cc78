#!/usr/bin/env bash
# The status band of a module whose orchestra did not compile: at the top of
# its panel, dark red with white text, one text line high whatever the text's
# length, the form's colour just below it. Rack v1 has no light layer and no
# dimmed room: the band is drawn with the panel, over its widgets. Rack 2
# draws it on the light layer, after the room's dimming: with the room dimmed
# to 10 % from the View menu (fixtures/rack2-dim-room.sh), the band keeps its
# colour and its white text while the panel under it darkens. A band drawn
# with the panel would darken with it.
set -u
. "$(dirname "$0")/lib.sh"
broken="$fixtures/does-not-compile.csd"

# The sum of channels of the brightest pixel of screen row Y from X0 to X1.
brightest() { local png="$1" y="$2" x0="$3" x1="$4" x best=0 sum
	for ((x = x0; x <= x1; x++)); do
		sum="$(pixels at "$png" "$x" "$y" | awk -F, '{ print $1 + $2 + $3 }')"
		[ "$sum" -gt "$best" ] && best="$sum"
	done
	echo "$best"; }

dim=()
runsHere dimmed >/dev/null && dim=(--interact "$fixtures/rack2-dim-room.sh")
rack status-band --patch module-only --csd "$broken" --seconds 3 "${dim[@]}"
ranCleanly "a module that did not compile" || finish
bright="$(shot status-band)" dimmed="$(shot status-band | sed 's/\.png$/.dimmed.png/')"
if ! box="$(panelIn "$bright" "$(formColour "$broken")" "$reports/status-band.png")"; then
	fail "no panel in the colour of $(basename "$broken") (see $bright)"
	finish
fi
# From the panel's box (found by the form's colour, which the band covers at
# the top): top, the panel's top row; band, a pixel of the band's left margin,
# on its text's row; below, a pixel of the form just below one line of band.
read -r bx by bw bh <<<"$box"
top=$((by + bh - 379))
band="$((bx + 1)) $((top + 8))" below="$((bx + 1)) $((top + 24))"

colour="$(pixels at "$bright" $band)"
if awk -F, '{ exit !($1 > $2 + 60 && $1 > $3 + 60) }' <<<"$colour"; then
	ok "the status band shows at the top of the panel ($colour)"
else
	fail "no status band at the top of the panel: $colour at $band (see $bright)"
fi
textBefore="$(brightest "$bright" $((top + 8)) $((bx + 3)) $((bx + 60)))"
if [ "$textBefore" -ge 700 ]; then
	ok "the band's text is white (brightest pixel $textBefore)"
else
	fail "the band's text is not white: brightest pixel $textBefore on row $((top + 8)) (see $bright)"
fi
if [ "$(pixels at "$bright" $below)" = "$(formColour "$broken")" ]; then
	ok "the band is one line high: the form's colour starts again 24 px from the panel's top"
else
	fail "below the band's one line the panel shows $(pixels at "$bright" $below), not the form's $(formColour "$broken") (see $bright)"
fi

runsHere dimmed || finish
# A place of the form well below the band.
form="$((bx + 5)) $((by + bh - 60))"
bandBefore="$(pixels at "$bright" $band)" bandAfter="$(pixels at "$dimmed" $band)"
formBefore="$(pixels at "$bright" $form)" formAfter="$(pixels at "$dimmed" $form)"
if [ "$(apart "$formAfter" 0,0,0)" -gt "$(( $(apart "$formBefore" 0,0,0) / 5 ))" ]; then
	fail "the room did not dim: the panel went from $formBefore to $formAfter (see $dimmed)"
elif [ "$(apart "$bandBefore" "$bandAfter")" -le 2 ]; then
	ok "with the room dimmed the panel goes from $formBefore to $formAfter and the status band stays at $bandAfter (was $bandBefore)"
else
	fail "with the room dimmed the status band went from $bandBefore to $bandAfter (panel $formBefore to $formAfter; see $bright and $dimmed)"
fi
textAfter="$(brightest "$dimmed" $((top + 8)) $((bx + 3)) $((bx + 60)))"
if [ "$textAfter" -ge "$textBefore" ]; then
	ok "the band's text stays as bright in the dimmed room (brightest pixel $textAfter)"
else
	fail "the band's text darkened with the room: brightest pixel $textBefore, then $textAfter (see $dimmed)"
fi
finish
