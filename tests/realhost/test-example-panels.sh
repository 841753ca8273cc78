#!/usr/bin/env bash
# Every example and the default instrument, side by side in one rack: each
# module's panel is found in its form colour at its own place in the rack, as
# wide as its form line says, and with its widgets drawn over the colour.
set -u
. "$(dirname "$0")/lib.sh"
# Rack places the modules 21 HP apart, 15 px each at scale 1, from the left.
step=$((21 * 15))
also=()
for f in "$root"/examples/*.csd; do
	[ "$(basename "$f")" = OstrelRack.csd ] || also+=(--also "Ex-$(basename "$f" .csd):$f")
done

rack example-panels --seconds 4 "${also[@]}"
ranCleanly "all examples in one rack" || finish
grep -q "Csound could not compile" "$(field stdout)" && fail "an example's Csound did not compile (see $(field stdout))"

i=0 left=""
for f in "$root/examples/OstrelRack.csd" "${also[@]}"; do
	[ "$f" = --also ] && continue
	f="${f#*:}" name="$(basename "$f" .csd)"
	crop="$reports/example-panels-$name.png"
	box="$(panelIn "$(shot example-panels)" "$(formColour "$f")" "$crop")"
	read -r x y w h <<<"$box"
	[ -n "$left" ] || left="${x:-0}"
	if [ "${w:-}" != "$(formWidth "$f")" ] || [ "${h:-}" != 379 ] || [ "$x" != $((left + i * step)) ]; then
		fail "$name: no $(formWidth "$f")x379 panel of colour $(formColour "$f") at the module's place, $((i * step)) px right of the first (found: ${x:-none} ${y:-} ${w:-} ${h:-}; see $(shot example-panels))"
	else
		share="$(pixels share "$crop" "$(formColour "$f")")"
		if awk -v s="$share" 'BEGIN { exit !(s > 0.3 && s < 0.97) }'; then
			ok "$name: its panel is drawn at its place, $share of it in the form colour"
		else
			fail "$name: $share of the panel is in the form colour, not between 0.3 and 0.97 (see $crop)"
		fi
	fi
	i=$((i + 1))
done
finish
