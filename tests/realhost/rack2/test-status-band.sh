#!/usr/bin/env bash
# The status band in Rack 2 is drawn on the light layer, after the room's
# dimming: with the room dimmed to 10 % from the View menu
# (fixtures/rack2-dim-room.sh), the band of a module whose orchestra did not
# compile keeps its colour and its white text while the panel under it
# darkens. A band drawn with the panel would darken with it. Whatever the
# text's length the band is one text line high.
set -u
OSTREL_RACK_HOST=2
. "$(dirname "$0")/../lib.sh"
. "$here/status-band.sh"
broken="$fixtures/does-not-compile.csd"

rack rack2-status-band --patch module-only --csd "$broken" --seconds 3 --interact "$fixtures/rack2-dim-room.sh"
ranCleanly "the room dimmed over a module that did not compile" || finish
bright="$(shot rack2-status-band)" dimmed="$(shot rack2-status-band | sed 's/\.png$/.dimmed.png/')"
if ! box="$(panelIn "$bright" "$(formColour "$broken")" "$reports/rack2-status-band.png")"; then
	fail "no panel in the colour of $(basename "$broken") (see $bright)"
	finish
fi
bandPlaces "$box"
bandShown "$bright" "$broken"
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
textBefore="$(brightest "$bright" $((top + 8)) $((bx + 3)) $((bx + 60)))" textAfter="$(brightest "$dimmed" $((top + 8)) $((bx + 3)) $((bx + 60)))"
if [ "$textAfter" -ge "$textBefore" ]; then
	ok "the band's text stays as bright in the dimmed room (brightest pixel $textAfter)"
else
	fail "the band's text darkened with the room: brightest pixel $textBefore, then $textAfter (see $dimmed)"
fi
finish
