#!/usr/bin/env bash
# Lights in Rack 2 are drawn on its light layer, after the room's dimming: with
# the room dimmed to 10 % from the View menu (fixtures/rack2-dim-room.sh), the
# default instrument's lamp keeps its colour while its panel darkens. A lamp
# drawn with the panel would darken with it, and one drawn with the panel and
# again on the light layer would change too, since the light layer blends with
# what is under it: only a lamp drawn once, on the light layer, stays the same.
set -u
. "$(dirname "$0")/lib.sh"
# Screen pixels at scale 1: the lamp's centre and a bare place of the panel.
lamp="105 309" panel="60 200"

rack rack2-dim --patch module-only --seconds 3 --interact "$fixtures/rack2-dim-room.sh"
ranCleanly "the room dimmed" || finish
bright="$(shot rack2-dim)" dimmed="$(shot rack2-dim | sed 's/\.png$/.dimmed.png/')"
lampBefore="$(pixels at "$bright" $lamp)" lampAfter="$(pixels at "$dimmed" $lamp)"
panelBefore="$(pixels at "$bright" $panel)" panelAfter="$(pixels at "$dimmed" $panel)"
if [ "$(apart "$panelAfter" 0,0,0)" -gt "$(( $(apart "$panelBefore" 0,0,0) / 5 ))" ]; then
	fail "the room did not dim: the panel went from $panelBefore to $panelAfter (see $dimmed)"
elif [ "$(apart "$lampBefore" "$lampAfter")" -le 4 ] && [ "$(apart "$lampBefore" 0,0,0)" -gt 100 ]; then
	ok "with the room dimmed the panel goes from $panelBefore to $panelAfter and the lamp stays at $lampAfter (was $lampBefore)"
else
	fail "with the room dimmed the lamp went from $lampBefore to $lampAfter (panel $panelBefore to $panelAfter; see $bright and $dimmed)"
fi
finish
