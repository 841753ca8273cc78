#!/usr/bin/env bash
# Polyphony in the Rack 2 host for Windows, headless (Rack.exe -h runs the
# patch's modules): Core MIDI-CV at 6 channels (fixtures/poly-cables.vcv, a
# Rack v1 patch) feeds the poly voice example's V/OCT and GATE; its OUT, which
# presents as many channels as its V/OCT cable carries, goes into a second
# module type, a copy of the plug-in folder named PolyCount, whose 16-channel
# input prints the count it receives. The kit has no --also for a second
# module type, so the user folder is laid out here (as rack2/test-polyphony.sh
# has the Linux kit do).
set -u
OSTREL_RACK_HOST=win
. "$(dirname "$0")/../lib.sh"
dir="$(rundir win-poly)"
winUser "$dir" "PolyCount:$fixtures/poly-count.csd"
cp "$root/examples/05-poly-voice.csd" "$dir/user/plugins-win-x64/OstrelRack/OstrelRack.csd"
winHeadless "$dir" "$fixtures/poly-cables.vcv" 4
status=$?
# The count the counter printed last while the patch played: the cables
# leave it as the host quits, which it prints as 0.
last="$(grep -ao 'poly-count: IN carries [0-9]* channels' "$dir/stdout.txt" | grep -v ' 0 channels' | tail -1 | grep -o '[0-9]*')"
if [ "$status" -ne 0 ] || grep -q 'Fatal signal' "$dir/log.txt" || ! grep -q '\] Loaded OstrelRack 2\.' "$dir/log.txt" ||
	! grep -q '\] Loaded PolyCount 2\.' "$dir/log.txt"; then
	fail "the polyphonic patch headless: exit $status, $(grep -c '\] Loaded \(OstrelRack\|PolyCount\) 2\.' "$dir/log.txt") of the 2 module types loaded (see $dir/log.txt)"
elif [ "${last:-none}" = 6 ]; then
	ok "6 channels from MIDI-CV reach the voice, and its OUT carries 6 channels into the counter"
else
	fail "the counter last printed ${last:-no} channels, not 6 (see $dir/stdout.txt)"
fi
# What Rack.exe -h saves as it quits (autosave/patch.json).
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
