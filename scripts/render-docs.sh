#!/usr/bin/env bash
# Renders the pictures the README shows, from each examples/<name>.csd other
# than the default instrument, through the stand-in host:
#   docs/<name>.png       the panel at scale 2, as a patch author sees it after
#                         the module has run for a moment;
#   docs/<name>-plot.png  what it plays when driven as its first comment line
#                         suggests (the inputs and knob moves below).
# The docs test compares the committed pictures with what this renders.
#
#   scripts/render-docs.sh [DEST]   writes into DEST (default docs/)
#
# Builds first, unless OSTREL_TOOL names the ostrelrack program to use.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dest="${1:-$root/docs}"
tool="${OSTREL_TOOL:-}"
if [ -z "$tool" ]; then
	bash "$root/scripts/build.sh"
	tool="${OSTREL_BUILD_DIR:-$root/build-cmake}/tools/ostrelrack"
fi

# How each example is driven for its plot: `ostrelrack run` arguments.
drive() {
	case "$1" in
		# A note on C4, then one on G4, each held by a gate; Attack lengthens for the second.
		01-voice) echo "--seconds 2 --input 0=steps:0@0,0.5833@1 --input 1=gate:1:0.6 --param 3=0.05@0,0.5@1" ;;
		# A 220 Hz sine at +-5 V while Cutoff sweeps up through it: the level opens as the cutoff passes 220 Hz.
		02-filter) echo "--seconds 3 --input 0=sine:220:5 --param 0=0.1@0,~0.7@2.5" ;;
		# The internal clock at its Rate: GATE fires on the lit steps 1, 3, 5 and 7 while the lamps walk.
		03-gate-sequencer) echo "--seconds 4" ;;
		# Both LFOs at their knobs' rates; B switches to a square after 2 s.
		04-dual-lfo) echo "--seconds 4 --param 3=2@0,3@2" ;;
		# Three voices of a chord, C4, E4 and G4, their gates opening one after another.
		05-poly-voice) echo "--seconds 2.5 --input 0.1=dc:0 --input 0.2=dc:0.3333 --input 0.3=dc:0.5833 --input 1.1=gate:2.5:1.8 --input 1.2=steps:0@0,10@0.4,0@2 --input 1.3=steps:0@0,10@0.8,0@2.2" ;;
		*) echo "--seconds 2" ;;
	esac
}

mkdir -p "$dest"
for csd in "$root"/OstrelRack.csd "$root"/examples/*.csd; do
	name="$(basename "$csd" .csd)"
	# The default instrument is the one scripts/main.sh renders; no picture of it.
	[ "$name" = OstrelRack ] && continue
	log="$("$tool" render "$csd" --png "$dest/$name.png" --scale 2 2>&1)" || { echo "$log" >&2; exit 1; }
	echo "wrote $dest/$name.png"
	# shellcheck disable=SC2046 # the arguments are words
	log="$("$tool" run "$csd" $(drive "$name") --quiet --plot "$dest/$name-plot.png" 2>&1)" || { echo "$log" >&2; exit 1; }
	echo "wrote $dest/$name-plot.png"
done
