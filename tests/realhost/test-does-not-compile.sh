#!/usr/bin/env bash
# A .csd whose orchestra does not compile: the module says so, keeps its panel
# and stays silent, its lamp dark and its output at 0 V. Beside it, its twin
# that compiles lights the same lamp and sends 5 V out of the same jack, so the
# pixels looked at are known to show a lit lamp and a live output.
set -u
. "$(dirname "$0")/lib.sh"
broken="$fixtures/does-not-compile.csd"
lit="$fixtures/lit.csd"
# Panel pixels (scale 1): the lamp's centre, and the centre of the output jack,
# where Rack draws the plug light of the cable to Core Audio (green for a
# positive voltage).
lamp="60 247" plug="90 304"

rack does-not-compile --patch "$fixtures/broken-and-lit.vcv" --csd "$broken" --also "Lit:$lit" --seconds 3
ranCleanly "a .csd that does not compile" || finish
stdout="$(field stdout)"
if grep -aq "Csound could not compile" "$stdout" && grep -aq nosuchopcode "$stdout"; then
	ok "the module prints that Csound could not compile, after Csound's own message"
else
	fail "no \"Csound could not compile\" after Csound's message about nosuchopcode (see $stdout)"
fi

lamped() { local c; c="$(pixels at "$1" $lamp)"; awk -F, '{ exit !($1 + $2 + $3 > 300) }' <<<"$c"; }
green() { local c; c="$(pixels at "$1" $plug)"; awk -F, '{ exit !($2 > $1 + 20 && $2 > $3 + 20) }' <<<"$c"; }
for twin in broken lit; do
	file="${!twin}"
	crop="$reports/does-not-compile-$twin.png"
	if ! box="$(panelIn "$(shot does-not-compile)" "$(formColour "$file")" "$crop")" || [ "$(awk '{print $3 "x" $4}' <<<"$box")" != 120x379 ]; then
		fail "$twin: no 120x379 panel in the colour of $(basename "$file") (found: $box; see $(shot does-not-compile))"
		continue
	fi
	if [ $twin = broken ]; then
		if lamped "$crop" || green "$crop"; then
			fail "the module that did not compile is not silent: lamp $(pixels at "$crop" $lamp), output plug $(pixels at "$crop" $plug) (see $crop)"
		else
			ok "the module that did not compile keeps its panel, its lamp dark and its output plug unlit"
		fi
	elif lamped "$crop" && green "$crop"; then
		ok "its twin that compiles shows a lit lamp and a live output at the same places"
	else
		fail "the twin that compiles shows lamp $(pixels at "$crop" $lamp) and output plug $(pixels at "$crop" $plug): the places looked at are wrong (see $crop)"
	fi
done
finish
