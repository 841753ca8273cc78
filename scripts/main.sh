#!/usr/bin/env bash
# Builds the plug-in folder and uses it as a patch author would, through the
# stand-in host: adds the default module with its panel, renders the panel and
# plays the instrument for a few seconds into a WAV file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BUILD_DIR:-$root/build-cmake}"
out="$build/main"

bash "$root/scripts/build.sh"
tool="$build/tools/ostrelrack"
plugin="$build/stand-in-plugins/OstrelRack"
mkdir -p "$out"
# Csound's own start-up messages go to the log; the tools' summaries are shown.
log="$out/main.log"
plain() { sed 's/\x1b\[[0-9;]*m//g'; }

echo "== adding the module"
"$tool" load "$plugin" >"$log" 2>&1 || { cat "$log"; exit 1; }
plain <"$log" | grep -oE '(OstrelRack$|loaded .*|module: .*|Csound: .*|panel: .*|removed .*)'
echo "== rendering its panel"
"$tool" render "$plugin" --png "$out/OstrelRack.png" --scale 2 >"$log" 2>&1 || { cat "$log"; exit 1; }
plain <"$log" | grep -E '^wrote'
echo "== playing it for 3 seconds, its pitch sweeping an octave either way"
"$tool" run "$plugin" --seconds 3 --input 0=sine:0.5:1 --output-wav "$out/OstrelRack.wav" >"$log" 2>&1 || { cat "$log"; exit 1; }
plain <"$log" | grep -E '^(samples run|blocks performed|Csound result|output|wrote)'
echo "panel: $out/OstrelRack.png"
echo "sound: $out/OstrelRack.wav"
