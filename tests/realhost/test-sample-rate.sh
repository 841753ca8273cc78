#!/usr/bin/env bash
# The engine's sample rate and Csound's.
# - In a window, with the engine at 96000 Hz, Csound runs at 96000 Hz. Rack v1
#   creates the patch's modules at 44100 Hz and then switches the engine to
#   the rate of its settings, so there this is the module following a change
#   of the engine's rate; Rack 2 creates them at the settings' rate.
# - Headless (Rack -h, which runs the patch's modules), beside the kit's probe
#   module, which reports the rate the engine passes to process(): at 44100,
#   48000 and 96000 Hz in Rack's settings, Csound compiles once, at the
#   engine's rate: the rate-change event Rack 2 sends each module as the
#   engine takes it up, at the rate it was made at, starts no second compile.
#   Rack 2 changes a running engine's rate only from an audio device's block
#   (src/core/Audio.cpp), and the kits have no audio device: a change within a
#   Rack 2 run is covered by the stand-in's tests, not here.
set -u
. "$(dirname "$0")/lib.sh"

rack engine-96k --patch module-only --sample-rate 96000 --seconds 4
if ranCleanly "the engine at 96000 Hz"; then
	stdout="$(field stdout)"
	# Csound prints its rate each time it starts; the last start must be at the
	# engine's rate.
	played="$(rates "$stdout")"
	if [ "${played##*,}" = 96000.0 ]; then
		ok "Csound runs at sr = 96000.0 with the engine at 96000 Hz"
	else
		fail "Csound started at \"${played:-no rate}\" with the engine at 96000 Hz, the last not at sr = 96000.0 (see $stdout)"
	fi
fi

runsHere headless || finish
for rate in 44100 48000 96000; do
	report="$reports/headless-$rate.txt"
	bash "$REAL_RACK" headless --patch module-only-probe --sample-rate "$rate" --seconds 3 --name "headless-$rate" >"$report" 2>&1
	played="$(rates "$(field stdout)")"
	engine="$(field probe | sed -n 's/.*sampleRate=\([0-9.]*\).*/\1/p')"
	if [ "$(field load)" = ok ] && [ "$(field crash)" = none ] && [ "$played" = "$rate.0" ] && [ "${engine%.*}" = "$rate" ]; then
		ok "headless at $rate Hz: the engine runs at $engine Hz and Csound compiles once, at sr = $rate.0"
	else
		fail "headless at $rate Hz: load $(field load), crash $(field crash), engine at \"${engine:-unknown}\" Hz, Csound at \"${played:-no rate}\", not once at $rate.0 (see $report)"
	fi
done
finish
