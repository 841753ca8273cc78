#!/usr/bin/env bash
# Rack 2 and the engine's sample rate, headless (Rack -h, which runs the
# patch's modules), beside the kit's probe module, which reports the rate the
# engine passes to process(). At 44100, 48000 and 96000 Hz in Rack's settings,
# Csound compiles once, at the engine's rate: the rate-change event Rack 2
# sends each module as the engine takes it up, at the rate it was made at,
# starts no second compile.
#
# Rack 2 changes a running engine's rate only from an audio device's block
# (src/core/Audio.cpp), and the kit has no audio device: a change within a run
# is covered by the stand-in's tests, not here. Run for Windows too
# (win/test-sample-rate.sh sets OSTREL_RACK_HOST=win).
set -u
[ "${OSTREL_RACK_HOST:-}" = win ] || OSTREL_RACK_HOST=2
. "$(dirname "$0")/../lib.sh"

for rate in 44100 48000 96000; do
	report="$reports/rack2-headless-$rate.txt"
	bash "$REAL_RACK" headless --patch module-only-probe --sample-rate "$rate" --seconds 3 --name "rack2-headless-$rate" >"$report" 2>&1
	played="$(rates "$(field stdout)")"
	engine="$(field probe | sed -n 's/.*sampleRate=\([0-9.]*\).*/\1/p')"
	if [ "$(field load)" = ok ] && [ "$(field crash)" = none ] && [ "$played" = "$rate.0" ] && [ "${engine%.*}" = "$rate" ]; then
		ok "headless at $rate Hz: the engine runs at $engine Hz and Csound compiles once, at sr = $rate.0"
	else
		fail "headless at $rate Hz: load $(field load), crash $(field crash), engine at \"${engine:-unknown}\" Hz, Csound at \"${played:-no rate}\", not once at $rate.0 (see $report)"
	fi
done
finish
