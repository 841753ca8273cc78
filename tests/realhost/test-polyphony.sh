#!/usr/bin/env bash
# Polyphonic cables in the real host: Core MIDI-CV set to 6 channels
# (fixtures/poly-cables.vcv, a Rack v1 patch, which Rack 2 opens too) feeds
# the poly voice example's V/OCT and GATE; its OUT, which presents as many
# channels as its V/OCT cable carries, goes into a second module type
# (PolyCount, a copy of the plug-in folder) whose 16-channel input prints the
# count it receives; MIX goes to Core Audio.
# - In a window (the kit's --also installs the counter): the patch loads,
#   plays, saves with its cables and MIDI-CV's channel count, and the save
#   loads and plays again and saves the same.
# - Headless (Rack -h runs the patch's modules), in a user folder laid out
#   here: the patch plays, and what Rack saves as it quits keeps the cables,
#   the voice's values and MIDI-CV's 6 channels.
set -u
. "$(dirname "$0")/lib.sh"
patch="$fixtures/poly-cables.vcv"
counter="PolyCount:$fixtures/poly-count.csd"
voice="$root/examples/05-poly-voice.csd"

# The count the counter printed last in the output FILE while the patch
# played, or "none": the cables leave it as the host quits, which it prints as 0.
lastCount() { grep -ao 'poly-count: IN carries [0-9]* channels' "$1" 2>/dev/null | grep -v ' 0 channels' | tail -1 | grep -o '[0-9]*' || echo none; }
sixChannels() {
	if [ "$(lastCount "$2")" = 6 ]; then
		ok "$1: 6 channels from MIDI-CV reach the voice, and its OUT carries 6 channels into the counter"
	else
		fail "$1: the counter last printed $(lastCount "$2") channels, not 6 (see $2)"
	fi
}

if runsHere window; then
	# play NAME PATCH WHAT: runs PATCH as run NAME and checks that it ran and
	# that 6 channels went all the way through; stops the test when it did not run.
	play() {
		rack "$1" --patch "$2" --csd "$voice" --also "$counter" --seconds 4
		ranCleanly "$3" || finish
		sixChannels "$3" "$(rundir "$1")/stdout.txt"
	}
	play poly-first "$patch" "the polyphonic patch"
	first="$(savedPatch poly-first)"
	if [ "$(field patch-roundtrip)" = ok ]; then
		ok "the patch's modules, knob values and four cables are in its Ctrl+S save and in the autosave"
	else
		fail "the polyphonic patch's round-trip: $(field patch-roundtrip) (see $report)"
	fi
	if [ "$(jq -c '[.modules[] | select(.model == "MIDIToCVInterface") | .data.channels]' "$first" 2>/dev/null)" = "[6]" ]; then
		ok "the save keeps MIDI-CV at 6 channels"
	else
		fail "the save does not keep MIDI-CV's 6 channels (see $first)"
	fi
	play poly-second "$(rundir poly-first)/patch.vcv" "the saved polyphonic patch loaded again"
	if [ "$(patchShape "$first" data)" = "$(patchShape "$(savedPatch poly-second)" data)" ]; then
		ok "the saved polyphonic patch loads and saves again identical"
	else
		fail "the saved polyphonic patch loaded again saves differently: compare $first with $(savedPatch poly-second)"
	fi
	echo "screenshot: $(shot poly-first)"
fi

runsHere headless || finish
dir="$(rundir poly-headless)"
userFolder "$dir" "$counter"
cp "$voice" "$dir/user/$pluginsFolder/OstrelRack/OstrelRack.csd"
headless "$dir" "$patch" 4
status=$?
if [ "$status" -ne 0 ] || grep -q 'Fatal signal' "$dir/log.txt" || ! loadedIn "$dir/log.txt" OstrelRack || ! loadedIn "$dir/log.txt" PolyCount; then
	fail "the polyphonic patch headless: exit $status, not both module types loaded cleanly (see $dir/log.txt)"
else
	sixChannels "the polyphonic patch headless" "$dir/stdout.txt"
fi
# What Rack -h saves as it quits (autosave/patch.json).
saved() { jq -c '[.cables[] | "\(.outputModuleId):\(.outputId)>\(.inputModuleId):\(.inputId)"], [.modules[] | select(.id == 2) | .params[] |
	select(.id < 4) | .value], [.modules[] | select(.model == "MIDIToCVInterface") | .data.channels]' "$1" 2>/dev/null | paste -sd' ' -; }
auto="$dir/user/autosave/patch.json"
want='["1:0>2:0","1:1>2:1","2:0>3:0","2:1>4:0"] [0.625,0.75,0.0625,0.3125] [6]'
if [ "$(saved "$auto")" = "$want" ]; then
	ok "the autosave keeps the four cables, the voice's values and MIDI-CV's 6 channels"
else
	fail "the autosave holds $(saved "$auto"), not $want (see $auto)"
fi
if grep -aq 'could not compile\|Status: ' "$dir/stdout.txt"; then
	fail "a module reported a problem: $(grep -a -m1 'could not compile\|Status: ' "$dir/stdout.txt")"
fi
finish
