#!/usr/bin/env bash
# Rack 2: the default instrument and every example side by side in one rack at
# 48000 Hz, each example in a copy of the plug-in folder under a name of its
# own. Every copy loads with no warning naming it, each module draws its panel
# at its place, every Csound plays at the engine's 48000 Hz, and the patch
# saves as it was loaded. The same rack then survives randomize, initialize,
# duplicate, delete, a drag and an add from the module browser
# (fixtures/rack2-exercise.sh). Last, Rack -h opens the first run's save in its
# user folder at 48000 Hz: every module's Csound reports that rate there too.
set -u
OSTREL_RACK_HOST=2
. "$(dirname "$0")/../lib.sh"
# Rack places the modules 21 HP apart, 15 px each at scale 1, from the left.
step=$((21 * 15))
also=() slugs=(OstrelRack) files=("$root/OstrelRack.csd")
for f in "$root"/OstrelRack.csd "$root"/examples/*.csd; do
	[ "$(basename "$f")" = OstrelRack.csd ] && continue
	slugs+=("Ex-$(basename "$f" .csd)") files+=("$f")
	also+=(--also "Ex-$(basename "$f" .csd):$f")
done
# The "sr = N" lines Csound printed, one per compile, comma-separated.
rates() { sed 's/\x1b\[[0-9;]*m//g' "$1" | grep -ao 'sr = [0-9.]*' | sed 's/sr = //' | paste -sd, -; }
# Passes when there are at least $2 rates in $1 and all are 48000.0.
all48k() { [ -n "$1" ] && [ "$(tr ',' '\n' <<<"$1" | grep -vc '^48000.0$')" = 0 ] && [ "$(tr ',' '\n' <<<"$1" | wc -l)" -ge "$2" ]; }
# The plug-in's own slugs in a saved patch, one per module, sorted.
savedSlugs() { jq -r '.modules[] | select(.plugin != "Core") | .plugin' "$1" 2>/dev/null | LC_ALL=C sort | paste -sd' ' -; }

rack rack2-examples --seconds 4 --sample-rate 48000 "${also[@]}"
ranCleanly "all examples in one rack" || finish
log="$(field log)"
for slug in "${slugs[@]}"; do
	if grep -q "\] Loaded $slug 2\." "$log" && ! grep -E '^\[[0-9.]+ (warn|fatal) ' "$log" | grep -q -- "$slug"; then
		ok "$slug loads as a Rack 2 plug-in of its own, with no warning naming it"
	else
		fail "$slug did not load cleanly: $(grep -E -- "$slug| warn | fatal " "$log" | head -1) (see $log)"
	fi
done
[ "$(field dialog)" = none ] && ok "Rack opened no dialog" || fail "Rack opened a dialog: $(field dialog)"
[ "$(field patch-roundtrip)" = ok ] && ok "the rack's modules and values are in its Ctrl+S save and its autosave" ||
	fail "the rack's round-trip: $(field patch-roundtrip) (see $report)"
played="$(rates "$(field stdout)")"
if all48k "$played" "${#slugs[@]}"; then
	ok "every module's Csound plays at the engine's 48000 Hz ($played)"
else
	fail "Csound started at \"${played:-no rate}\", not once per module at 48000.0 (see $(field stdout))"
fi
if grep -aq "Csound could not compile" "$(field stdout)"; then
	fail "an example's Csound did not compile (see $(field stdout))"
fi
left=""
for i in "${!files[@]}"; do
	f="${files[$i]}" name="$(basename "${files[$i]}" .csd)"
	crop="$reports/rack2-examples-$name.png"
	box="$(panelIn "$(shot rack2-examples)" "$(formColour "$f")" "$crop")"
	read -r x y w h <<<"$box"
	[ -n "$left" ] || left="${x:-0}"
	if [ "${w:-}" != "$(formWidth "$f")" ] || [ "${h:-}" != 379 ] || [ "$x" != $((left + i * step)) ]; then
		fail "${slugs[$i]}: no $(formWidth "$f")x379 panel of colour $(formColour "$f") at the module's place (found: ${box:-none}; see $(shot rack2-examples))"
		continue
	fi
	share="$(pixels share "$crop" "$(formColour "$f")")"
	if awk -v s="$share" 'BEGIN { exit !(s > 0.3 && s < 0.97) }'; then
		ok "${slugs[$i]} draws the panel of $name.csd, $share of it in the form colour"
	else
		fail "${slugs[$i]}: $share of the panel of $name.csd is in the form colour, not between 0.3 and 0.97 (see $crop)"
	fi
done
firstSave="$(rundir rack2-examples)/patch.vcv"

OSTREL_EXERCISE_MODULES="${#slugs[@]}" rack rack2-exercise --seconds 3 "${also[@]}" --interact "$fixtures/rack2-exercise.sh"
if ranCleanly "randomize, initialize, duplicate, delete, drag and add"; then
	ok "Rack survives randomize, initialize, duplicate, delete, drag and add on every module, and quits"
	[ "$(field dialog)" = none ] || fail "Rack opened a dialog while the modules were exercised: $(field dialog)"
	# One of each type stays (each was duplicated and one of the pair deleted), and the browser added one more.
	want="$(printf '%s\n' "${slugs[@]}" OstrelRack | LC_ALL=C sort | paste -sd' ' -)"
	got="$(savedSlugs "$(rundir rack2-exercise)/patch.saved.json")"
	[ "$got" = "$want" ] && ok "the save holds one module of each type and the one added from the browser" ||
		fail "after the exercise the save holds \"$got\", not \"$want\" (see $(shot rack2-exercise).exercised.png)"
fi

# Rack -h with the first run's save, in a copy of its user folder at 48000 Hz.
headless="$(rundir rack2-examples-headless)"
rm -rf "$headless"; mkdir -p "$headless"
cp -a "$(rundir rack2-examples)/user" "$headless/user"
jq '.sampleRate = 48000' "$(rundir rack2-examples)/user/settings.json" >"$headless/user/settings.json"
rackDir="$REAL_RACK_CACHE/Rack"
(sleep 4; echo) | LD_LIBRARY_PATH="$rackDir" LIBGL_ALWAYS_SOFTWARE=1 timeout -s KILL 60 \
	"$rackDir/Rack" -h -s "$rackDir" -u "$headless/user" "$firstSave" >"$headless/stdout.txt" 2>&1
status=$?
headlessRates="$(rates "$headless/stdout.txt")"
if [ "$status" -eq 0 ] && ! grep -q "Fatal signal" "$headless/user/log.txt" && all48k "$headlessRates" "${#slugs[@]}"; then
	ok "headless, every module of the saved rack plays at 48000 Hz ($headlessRates)"
else
	fail "headless: exit $status, Csound at \"${headlessRates:-no rate}\", not once per module at 48000.0 (see $headless/stdout.txt and $headless/user/log.txt)"
fi
finish
