#!/usr/bin/env bash
# The default instrument and every example, each example in a copy of the
# plug-in folder under a name of its own (Ex-NAME).
# - one-rack: all side by side in one rack (the kit's --also), in Rack 2 at
#   48000 Hz. Every copy loads as a module type of its own with no warning
#   naming it, Rack opens no dialog, the patch saves as it was loaded with one
#   module of each type, no Csound fails to compile (in Rack 2 each plays at
#   the engine's 48000 Hz), and each module draws the panel of its own
#   folder's .csd, found in its form colour at its place in the rack, as wide
#   as its form line says, with its widgets drawn over the colour.
# - exercise: the same rack survives randomize, initialize, duplicate, delete,
#   a drag and an add from the module browser (fixtures/rack2-exercise.sh).
# - alone: each alone in a window, for a kit without --also: loads with no
#   warning naming the plug-in, opens no dialog, draws its panel with its
#   widgets over the form colour, and plays (Csound compiles once, at the
#   engine's rate). These panel crops are what test-panels-match-linux.sh
#   compares with Linux's.
# - headless: Rack -h plays them all side by side (one-rack's save in a copy
#   of its user folder at 48000 Hz, or a user folder laid out here at
#   44100 Hz): every copy loads and every module's Csound compiles once, at
#   the engine's rate.
set -u
. "$(dirname "$0")/lib.sh"
# Rack places the modules 21 HP apart, 15 px each at scale 1, from the left.
step=$((21 * 15))
also=() extras=() slugs=(OstrelRack) files=("$root/OstrelRack.csd")
for f in "$root"/examples/*.csd; do
	slugs+=("Ex-$(basename "$f" .csd)") files+=("$f")
	extras+=("Ex-$(basename "$f" .csd):$f") also+=(--also "Ex-$(basename "$f" .csd):$f")
done
# onceEach RATES RATE: RATES (comma-separated) is RATE once per module.
onceEach() { [ "$1" = "$(printf "$2.0\n%.0s" "${slugs[@]}" | paste -sd, -)" ]; }
# The plug-in's own slugs in a saved patch, one per module, sorted.
savedSlugs() { jq -r '.modules[] | select(.plugin != "Core") | .plugin' "$1" 2>/dev/null | LC_ALL=C sort | paste -sd' ' -; }
# cleanLoads LOG WHAT: every copy loaded with no warning naming it.
cleanLoads() {
	local slug
	for slug in "${slugs[@]}"; do
		if loadedIn "$1" "$slug"; then
			ok "$2: $slug loads as a plug-in of its own, with no warning naming it"
		else
			fail "$2: $slug did not load cleanly: $(grep -E -- "$slug| warn | fatal " "$1" | head -1) (see $1)"
		fi
	done
}
# The engine's rate: Rack 2's one rack (and its save, headless) at 48000 Hz.
rate=44100; [ "$major" = 2 ] && runsHere one-rack >/dev/null && rate=48000

if runsHere one-rack; then
	rateOption=(); [ "$major" = 2 ] && rateOption=(--sample-rate "$rate")
	rack examples --seconds 4 "${rateOption[@]}" "${also[@]}"
	ranCleanly "all examples in one rack" || finish
	cleanLoads "$(field log)" "one rack"
	noDialog "all examples in one rack"
	[ "$(field patch-roundtrip)" = ok ] && ok "the rack's modules and values are in its Ctrl+S save and its autosave" ||
		fail "the rack's round-trip: $(field patch-roundtrip) (see $report)"
	want="$(printf '%s\n' "${slugs[@]}" | LC_ALL=C sort | paste -sd' ' -)"
	[ "$(savedSlugs "$(savedPatch examples)")" = "$want" ] && ok "the saved patch holds one module of each of the ${#slugs[@]} types" ||
		fail "the saved patch holds \"$(savedSlugs "$(savedPatch examples)")\", not one module of each of \"$want\" (see $(savedPatch examples))"
	if [ "$major" = 2 ]; then
		played="$(rates "$(field stdout)")"
		onceEach "$played" "$rate" && ok "every module's Csound plays at the engine's $rate Hz ($played)" ||
			fail "Csound started at \"${played:-no rate}\", not once per module at $rate.0 (see $(field stdout))"
	fi
	grep -aq "Csound could not compile" "$(field stdout)" && fail "an example's Csound did not compile (see $(field stdout))"
	left=""
	for i in "${!files[@]}"; do
		f="${files[$i]}" name="$(basename "${files[$i]}" .csd)"
		crop="$reports/examples-$name.png"
		box="$(panelIn "$(shot examples)" "$(formColour "$f")" "$crop")"
		read -r x y w h <<<"$box"
		[ -n "$left" ] || left="${x:-0}"
		if [ "${w:-}" != "$(formWidth "$f")" ] || [ "${h:-}" != 379 ] || [ "$x" != $((left + i * step)) ]; then
			fail "${slugs[$i]}: no $(formWidth "$f")x379 panel of colour $(formColour "$f") at the module's place, $((i * step)) px right of the first (found: ${box:-none}; see $(shot examples))"
			continue
		fi
		share="$(pixels share "$crop" "$(formColour "$f")")"
		if formShare "$share"; then
			ok "${slugs[$i]} draws the panel of $name.csd at its place, $share of it in the form colour"
		else
			fail "${slugs[$i]}: $share of the panel of $name.csd is in the form colour, not between 0.3 and 0.97 (see $crop)"
		fi
	done
fi

if runsHere exercise; then
	OSTREL_EXERCISE_MODULES="${#slugs[@]}" rack exercise --seconds 3 "${also[@]}" --interact "$fixtures/rack2-exercise.sh"
	if ranCleanly "randomize, initialize, duplicate, delete, drag and add"; then
		ok "Rack survives randomize, initialize, duplicate, delete, drag and add on every module, and quits"
		[ "$(field dialog)" = none ] || fail "Rack opened a dialog while the modules were exercised: $(field dialog)"
		# One of each type stays (each was duplicated and one of the pair deleted), and the browser added one more.
		want="$(printf '%s\n' "${slugs[@]}" OstrelRack | LC_ALL=C sort | paste -sd' ' -)"
		got="$(savedSlugs "$(savedPatch exercise)")"
		[ "$got" = "$want" ] && ok "the save holds one module of each type and the one added from the browser" ||
			fail "after the exercise the save holds \"$got\", not \"$want\" (see $(shot exercise).exercised.png)"
	fi
fi

if runsHere alone; then
	for f in "${files[@]}"; do
		name="$(basename "$f" .csd)"
		rack "alone-$name" --patch module-only --csd "$f" --seconds 3
		ranCleanly "$name alone" || continue
		log="$(field log)" stdout="$(field stdout)"
		if loadedIn "$log" OstrelRack && [ "$(field dialog)" = none ]; then
			ok "$name: the plug-in loads with no warning naming it, and no dialog opens"
		else
			fail "$name: the plug-in did not load cleanly: $(grep -E 'OstrelRack| warn | fatal ' "$log" | head -1); dialog: $(field dialog) (see $log)"
		fi
		panel="$(field panel)"
		share="$(pixels share "${panel% *}" "$(formColour "$f")" 2>/dev/null)"
		if [ "${panel##* }" = "$(formWidth "$f")x379" ] && formShare "$share"; then
			ok "$name draws its $(formWidth "$f")x379 panel, $share of it in the form colour"
		else
			fail "$name: no $(formWidth "$f")x379 panel of colour $(formColour "$f") with its widgets over it (found: $panel, ${share:-no} share of the colour; see $(shot "alone-$name"))"
		fi
		if [ "$(rates "$stdout")" = 44100.0 ] && ! grep -aq 'could not compile' "$stdout"; then
			ok "$name: Csound compiles once and plays at 44100 Hz"
		else
			fail "$name: Csound started at \"$(rates "$stdout")\", not once at 44100.0, or did not compile (see $stdout)"
		fi
	done
fi

runsHere headless || finish
dir="$(rundir examples-headless)"
if runsHere one-rack >/dev/null; then
	# one-rack's save, in a copy of its user folder at the same rate.
	rm -rf "$dir"; mkdir -p "$dir"
	cp -a "$(rundir examples)/user" "$dir/user"
	jq --argjson r "$rate" '.sampleRate = $r' "$(rundir examples)/user/settings.json" >"$dir/user/settings.json"
	patch="$(rundir examples)/patch.vcv"
else
	userFolder "$dir" "${extras[@]}"
	patch="$dir/patch.vcv"
	sideBySide "${slugs[@]}" >"$patch"
fi
headless "$dir" "$patch" 4
status=$?
loaded=0
for slug in "${slugs[@]}"; do
	loadedIn "$dir/log.txt" "$slug" && loaded=$((loaded + 1)) ||
		fail "headless: $slug did not load cleanly: $(grep -E -- "$slug| warn | fatal " "$dir/log.txt" | head -1) (see $dir/log.txt)"
done
played="$(rates "$dir/stdout.txt")"
if [ "$status" -eq 0 ] && [ "$loaded" = "${#slugs[@]}" ] && ! grep -q 'Fatal signal' "$dir/log.txt" &&
	onceEach "$played" "$rate" && ! grep -aq 'could not compile' "$dir/stdout.txt"; then
	ok "headless, Rack -h loads all ${#slugs[@]} and each module's Csound compiles once and plays at $rate Hz ($played)"
else
	fail "headless: exit $status, $loaded of ${#slugs[@]} loaded cleanly, Csound at \"${played:-no rate}\", not once per module at $rate.0 (see $dir/stdout.txt and $dir/log.txt)"
fi
finish
