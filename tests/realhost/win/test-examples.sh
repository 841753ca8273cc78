#!/usr/bin/env bash
# Windows, under Wine: the default instrument and every example, each alone in
# a window, load with no warning naming the plug-in, open no dialog, draw their
# panel with its widgets over the form colour, and play (Csound starts at the
# engine's rate and compiles). Then Rack.exe -h plays them all side by side,
# each example in a copy of the plug-in folder under a name of its own: every
# copy loads and every module's Csound plays at 44100 Hz. The window runs'
# panel crops are what test-panels.sh compares with Linux's.
set -u
OSTREL_RACK_HOST=win
. "$(dirname "$0")/../lib.sh"
# Loaded SLUG with no warn or fatal line naming it in the log LOG.
cleanLoad() { grep -q "\] Loaded $1 2\." "$2" && ! grep -E '^\[[0-9.]+ (warn|fatal) ' "$2" | grep -q -- "$1"; }

slugs=() extras=()
for f in "$root"/OstrelRack.csd "$root"/examples/*.csd; do
	name="$(basename "$f" .csd)"
	rack "win-$name" --patch module-only --csd "$f" --seconds 3
	ranCleanly "$name on Windows" || continue
	log="$(field log)" stdout="$(field stdout)"
	if cleanLoad OstrelRack "$log" && [ "$(field dialog)" = none ]; then
		ok "$name: the plug-in loads with no warning naming it, and no dialog opens"
	else
		fail "$name: the plug-in did not load cleanly: $(grep -E 'OstrelRack| warn | fatal ' "$log" | head -1); dialog: $(field dialog) (see $log)"
	fi
	panel="$(field panel)"
	share="$(pixels share "${panel% *}" "$(formColour "$f")" 2>/dev/null)"
	if [ "${panel##* }" = "$(formWidth "$f")x379" ] && awk -v s="$share" 'BEGIN { exit !(s > 0.3 && s < 0.97) }'; then
		ok "$name draws its $(formWidth "$f")x379 panel, $share of it in the form colour"
	else
		fail "$name: no $(formWidth "$f")x379 panel of colour $(formColour "$f") with its widgets over it (found: $panel, ${share:-no} share of the colour; see $(shot "win-$name"))"
	fi
	if [ "$(rates "$stdout")" = 44100.0 ] && ! grep -aq 'could not compile' "$stdout"; then
		ok "$name: Csound compiles once and plays at 44100 Hz"
	else
		fail "$name: Csound started at \"$(rates "$stdout")\", not once at 44100.0, or did not compile (see $stdout)"
	fi
	if [ "$name" = OstrelRack ]; then slugs+=(OstrelRack); else slugs+=("Ex-$name") extras+=("Ex-$name:$f"); fi
done

# Headless, all of them in one rack.
dir="$(rundir win-examples-headless)"
winUser "$dir" "${extras[@]}"
sideBySide "${slugs[@]}" >"$dir/patch.vcv"
winHeadless "$dir" "$dir/patch.vcv" 4
status=$?
loaded=0
for slug in "${slugs[@]}"; do
	cleanLoad "$slug" "$dir/log.txt" && loaded=$((loaded + 1)) ||
		fail "headless: $slug did not load cleanly: $(grep -E -- "$slug| warn | fatal " "$dir/log.txt" | head -1) (see $dir/log.txt)"
done
played="$(rates "$dir/stdout.txt")"
if [ "$status" -eq 0 ] && [ "$loaded" = "${#slugs[@]}" ] && ! grep -q 'Fatal signal' "$dir/log.txt" &&
	[ "$played" = "$(printf '44100.0\n%.0s' "${slugs[@]}" | paste -sd, -)" ] && ! grep -aq 'could not compile' "$dir/stdout.txt"; then
	ok "headless, Rack.exe -h loads all ${#slugs[@]} and each module's Csound compiles once and plays at 44100 Hz ($played)"
else
	fail "headless: exit $status, $loaded of ${#slugs[@]} loaded cleanly, Csound at \"${played:-no rate}\", not once per module at 44100.0 (see $dir/stdout.txt and $dir/log.txt)"
fi
finish
