#!/usr/bin/env bash
# Rack v1 has no light layer and no dimmed room: the status band is drawn with
# the panel, over its widgets, one text line high whatever the text's length.
set -u
. "$(dirname "$0")/lib.sh"
. "$here/status-band.sh"
broken="$fixtures/does-not-compile.csd"

rack status-band --patch module-only --csd "$broken" --seconds 3
ranCleanly "a module that did not compile" || finish
if ! box="$(panelIn "$(shot status-band)" "$(formColour "$broken")" "$reports/status-band.png")"; then
	fail "no panel in the colour of $(basename "$broken") (see $(shot status-band))"
	finish
fi
bandPlaces "$box"
bandShown "$(shot status-band)" "$broken"
finish
