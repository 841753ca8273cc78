#!/usr/bin/env bash
# With the engine at 96000 Hz, Csound runs at 96000 Hz. Rack creates the
# patch's modules at 44100 Hz and then switches the engine to the rate of its
# settings, so this is the module following a change of the engine's rate.
set -u
. "$(dirname "$0")/lib.sh"

rack engine-96k --patch module-only --sample-rate 96000 --seconds 4
ranCleanly "the engine at 96000 Hz" || finish
stdout="$(field stdout)"
# Csound prints its rate each time it starts; the last start must be at the
# engine's rate.
rates="$(sed 's/\x1b\[[0-9;]*m//g' "$stdout" | grep -ao 'sr = [0-9.]*' | paste -sd, -)"
if [ "${rates##*,}" = "sr = 96000.0" ]; then
	ok "Csound runs at sr = 96000.0 with the engine at 96000 Hz"
else
	fail "Csound started at \"${rates:-no rate}\" with the engine at 96000 Hz, the last not at sr = 96000.0 (see $stdout)"
fi
finish
