#!/usr/bin/env bash
# Polyphony in Rack 2: Core MIDI-CV at 6 channels (fixtures/poly-cables.vcv,
# a Rack v1 patch) feeds the poly voice example's V/OCT and GATE; its OUT,
# which presents as many channels as its V/OCT cable carries, goes into a
# second module type whose 16-channel input prints the count it receives.
set -u
OSTREL_RACK_HOST=2
. "$(dirname "$0")/../lib.sh"
# The count the counter printed last while the patch played: the cables
# leave it as the host quits, which it prints as 0.
lastCount() { grep -ao 'poly-count: IN carries [0-9]* channels' "$(rundir "$1")/stdout.txt" 2>/dev/null | grep -v ' 0 channels' | tail -1 | grep -o '[0-9]*' || echo none; }

rack rack2-poly --patch "$fixtures/poly-cables.vcv" --csd "$root/examples/05-poly-voice.csd" --also "PolyCount:$fixtures/poly-count.csd" --seconds 4
ranCleanly "the polyphonic patch in Rack 2" || finish
if [ "$(lastCount rack2-poly)" = 6 ]; then
	ok "6 channels from MIDI-CV reach the voice, and its OUT carries 6 channels into the counter"
else
	fail "the counter last printed $(lastCount rack2-poly) channels, not 6 (see $(rundir rack2-poly)/stdout.txt)"
fi
[ "$(field patch-roundtrip)" = ok ] && ok "the polyphonic patch saves with its modules, values and cables" ||
	fail "the polyphonic patch's round-trip: $(field patch-roundtrip) (see $report)"
finish
