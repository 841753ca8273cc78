#!/usr/bin/env bash
# A .csd whose orchestra does not compile: the module says so, on its panel's
# status line too, keeps its panel and stays silent, its lamp dark and its
# output at 0 V. Beside it (a second module type, from the kit's --also; in a
# second run of the same patch where the kit cannot install one), its twin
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

if can also; then
	rack does-not-compile --patch "$fixtures/broken-and-lit.vcv" --csd "$broken" --also "Lit:$lit" --seconds 3
	ranCleanly "a .csd that does not compile" || finish
	litShot="$(shot does-not-compile)"
else
	# The patch with the twin alone as our module, then with the broken module alone.
	jq '.cables |= map(select(.outputModuleId == 2)) | .modules |= map(select(.id != 1) | if .id == 2 then .plugin = "OstrelRack" | .model = "OstrelRack" else . end)' \
		"$fixtures/broken-and-lit.vcv" >"$reports/lit-alone.vcv"
	jq '.cables |= map(select(.outputModuleId == 1)) | .modules |= map(select(.id != 2))' "$fixtures/broken-and-lit.vcv" >"$reports/broken-alone.vcv"
	rack does-not-compile-lit --patch "$reports/lit-alone.vcv" --csd "$lit" --seconds 3
	ranCleanly "the twin that compiles" || finish
	litShot="$(shot does-not-compile-lit)"
	rack does-not-compile --patch "$reports/broken-alone.vcv" --csd "$broken" --seconds 3
	ranCleanly "a .csd that does not compile" || finish
fi
brokenShot="$(shot does-not-compile)"
stdout="$(field stdout)"
if grep -aq "Csound could not compile" "$stdout" && grep -aq nosuchopcode "$stdout"; then
	ok "the module prints that Csound could not compile, after Csound's own message"
else
	fail "no \"Csound could not compile\" after Csound's message about nosuchopcode (see $stdout)"
fi

if grep -aq "Status: Csound could not compile: .*nosuchopcode" "$stdout"; then
	ok "the status line carries Csound's first error"
else
	fail "no \"Status: Csound could not compile: ...nosuchopcode...\" line (see $stdout)"
fi

# The pixel at panel x, y of the screenshot $png, of a panel whose box (x y w h in the screenshot)
# ends at the panel's bottom: the status line covers the top of a panel, so
# the form's colour starts below it there.
at() { local box="$1" x="$2" y="$3"; read -r bx by bw bh <<<"$box"; pixels at "$png" $((bx + x)) $((by + bh - 379 + y)); }
lamped() { awk -F, '{ exit !($1 + $2 + $3 > 300) }' <<<"$(at "$1" $lamp)"; }
green() { awk -F, '{ exit !($2 > $1 + 20 && $2 > $3 + 20) }' <<<"$(at "$1" $plug)"; }
# The status line's band: red well above green and blue.
banded() { awk -F, '{ exit !($1 > $2 + 60 && $1 > $3 + 60) }' <<<"$(at "$1" 4 4)"; }
for twin in broken lit; do
	file="${!twin}" png="$brokenShot"
	[ $twin = lit ] && png="$litShot"
	crop="$reports/does-not-compile-$twin.png"
	if ! box="$(panelIn "$png" "$(formColour "$file")" "$crop")" || [ "$(awk '{print $3}' <<<"$box")" != 120 ] ||
		{ [ $twin = lit ] && [ "$(awk '{print $4}' <<<"$box")" != 379 ]; }; then
		fail "$twin: no panel 120 px wide (379 px high without a status line) in the colour of $(basename "$file") (found: $box; see $png)"
		continue
	fi
	if [ $twin = broken ]; then
		if lamped "$box" || green "$box"; then
			fail "the module that did not compile is not silent: lamp $(at "$box" $lamp), output plug $(at "$box" $plug) (see $png)"
		else
			ok "the module that did not compile keeps its panel, its lamp dark and its output plug unlit"
		fi
		if banded "$box"; then
			ok "the module that did not compile shows its status line over the top of its panel"
		else
			fail "no status line at the top of the panel that did not compile: $(at "$box" 4 4) (see $png)"
		fi
	elif lamped "$box" && green "$box" && ! banded "$box"; then
		ok "its twin that compiles shows a lit lamp, a live output at the same places and no status line"
	else
		fail "the twin that compiles shows lamp $(at "$box" $lamp), output plug $(at "$box" $plug), top $(at "$box" 4 4): the places looked at are wrong (see $crop)"
	fi
done
finish
