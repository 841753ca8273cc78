#!/usr/bin/env bash
# The default instrument and every example side by side in one rack, each
# example in a copy of the plug-in folder under a name of its own: every copy
# loads as a module type of its own, one module of each is saved, and each
# module draws the panel of its own folder's .csd, found in its form colour at
# its place in the rack, as wide as its form line says, with its widgets drawn
# over the colour.
set -u
. "$(dirname "$0")/lib.sh"
# Rack places the modules 21 HP apart, 15 px each at scale 1, from the left.
step=$((21 * 15))
also=() slugs=(OstrelRack) files=("$root/OstrelRack.csd")
for f in "$root"/OstrelRack.csd "$root"/examples/*.csd; do
	[ "$(basename "$f")" = OstrelRack.csd ] && continue
	slugs+=("Ex-$(basename "$f" .csd)") files+=("$f")
	also+=(--also "Ex-$(basename "$f" .csd):$f")
done

rack example-panels --seconds 3 "${also[@]}"
ranCleanly "all examples in one rack" || finish
log="$(field log)"
for slug in "${slugs[@]:1}"; do
	if grep -q "Loaded plugin $slug v" "$log" && ! grep -E '^\[[0-9.]+ (warn|fatal) ' "$log" | grep -q -- "$slug"; then
		ok "the copy named $slug loads as a plug-in of its own"
	else
		fail "the copy named $slug did not load cleanly: $(grep -E -- "$slug| warn | fatal " "$log" | head -1) (see $log)"
	fi
done
saved="$(rundir example-panels)/patch.vcv"
models="$(jq -r '[.modules[] | select(.plugin != "Core") | "\(.plugin)/\(.model)"] | sort | join(" ")' "$saved" 2>/dev/null)"
want="$(for slug in "${slugs[@]}"; do echo "$slug/$slug"; done | LC_ALL=C sort | paste -sd' ' -)"
if [ "$(tr ' ' '\n' <<<"$models" | LC_ALL=C sort | paste -sd' ' -)" = "$want" ]; then
	ok "the saved patch holds one module of each of the ${#slugs[@]} types"
else
	fail "the saved patch holds \"$models\", not one module of each of \"$want\" (see $saved)"
fi
if grep -aq "Csound could not compile" "$(field stdout)"; then
	fail "an example's Csound did not compile (see $(field stdout))"
fi

left=""
for i in "${!files[@]}"; do
	f="${files[$i]}" name="$(basename "${files[$i]}" .csd)"
	crop="$reports/example-panels-$name.png"
	box="$(panelIn "$(shot example-panels)" "$(formColour "$f")" "$crop")"
	read -r x y w h <<<"$box"
	[ -n "$left" ] || left="${x:-0}"
	if [ "${w:-}" != "$(formWidth "$f")" ] || [ "${h:-}" != 379 ] || [ "$x" != $((left + i * step)) ]; then
		fail "${slugs[$i]}: no $(formWidth "$f")x379 panel of colour $(formColour "$f") at the module's place, $((i * step)) px right of the first (found: ${box:-none}; see $(shot example-panels))"
		continue
	fi
	share="$(pixels share "$crop" "$(formColour "$f")")"
	if awk -v s="$share" 'BEGIN { exit !(s > 0.3 && s < 0.97) }'; then
		ok "${slugs[$i]} draws the panel of $name.csd at its place, $share of it in the form colour"
	else
		fail "${slugs[$i]}: $share of the panel of $name.csd is in the form colour, not between 0.3 and 0.97 (see $crop)"
	fi
done
finish
