#!/usr/bin/env bash
# Polyphonic cables in the real host: Core MIDI-CV set to 6 channels feeds the
# poly voice example's V/OCT and GATE; its OUT, which presents as many
# channels as its V/OCT cable carries, goes into a second module type whose
# 16-channel input prints the count it receives; MIX goes to Core Audio. The
# patch loads, plays, saves with its cables and MIDI-CV's channel count, and
# the save loads and plays again.
set -u
. "$(dirname "$0")/lib.sh"
patch="$fixtures/poly-cables.vcv"
counter="PolyCount:$fixtures/poly-count.csd"
norm='{modules: ([.modules[] | {id, plugin, model, pos, data, params: ([(.params // [])[] | {id, value}] | sort_by(.id))}] | sort_by(.id)),
       cables: ([.cables[] | {id, outputModuleId, outputId, inputModuleId, inputId, color}] | sort_by(.id))}'

# The count the counter printed last in a run, or "none".
# The count the counter printed last while the patch played: the cables
# leave it as the host quits, which it prints as 0.
lastCount() { grep -ao 'poly-count: IN carries [0-9]* channels' "$(rundir "$1")/stdout.txt" 2>/dev/null | grep -v ' 0 channels' | tail -1 | grep -o '[0-9]*' || echo none; }

# play NAME PATCH WHAT: runs PATCH as run NAME and checks that it ran and that
# 6 channels went all the way through; stops the test when it did not run.
play() {
	rack "$1" --patch "$2" --csd "$root/examples/05-poly-voice.csd" --also "$counter" --seconds 4
	ranCleanly "$3" || finish
	if [ "$(lastCount "$1")" = 6 ]; then
		ok "$3: 6 channels from MIDI-CV reach the voice, and its OUT carries 6 channels into the counter"
	else
		fail "$3: the counter last printed $(lastCount "$1") channels, not 6 (see $(rundir "$1")/stdout.txt)"
	fi
}

play poly-first "$patch" "the polyphonic patch"
first="$(rundir poly-first)/patch.vcv"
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

play poly-second "$first" "the saved polyphonic patch loaded again"
second="$(rundir poly-second)"
if [ "$(jq -cS "$norm" "$first" 2>/dev/null)" = "$(jq -cS "$norm" "$second/patch.vcv" 2>/dev/null)" ]; then
	ok "the saved polyphonic patch loads and saves again identical"
else
	fail "the saved polyphonic patch loaded again saves differently: compare $first with $second/patch.vcv"
fi
echo "screenshot: $(shot poly-first)"
finish
