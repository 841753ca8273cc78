#!/usr/bin/env bash
# Windows paths with letters outside ASCII: user folders whose path holds
# "José" and a Cyrillic word, as one under C:\Users\José does, with the
# plug-in's folder in them.
# - In a window: the default instrument's panel is drawn as in an ASCII folder
#   (the plug-in's own reads of the .csd), Csound compiles and plays, the
#   patch saves there, and a .csd saved over the running one
#   (fixtures/save-over-interact.sh) is noticed, reloaded and drawn.
# - Headless, in an ASCII folder and in such a folder: fixtures/reads-beside.csd
#   #includes a file and reads a WAV file beside it by relative paths, and
#   prints what they hold.
# Csound looks up the files an orchestra names (#include, sound files)
# through the wide-character calls too (dep/patches/csound-06-*), as it opens
# the .csd itself: with the narrow ones, which Windows reads in the ANSI code
# page, they are not found in such a folder.
set -u
. "$(dirname "$0")/lib.sh"
# Wine names the Linux files in Windows by the Unix locale's character set.
export LC_ALL=C.UTF-8
folder="José-Привет"

# The default instrument's panel in an ASCII folder, for the comparison:
# test-examples.sh's, when it is of this build.
ascii="$(shot alone-OstrelRack | sed 's/\.png$/.panel.png/')"
if ! [ "$ascii" -nt "$built/dist/OstrelRack/$library" ]; then
	rack alone-OstrelRack --patch module-only --csd "$root/OstrelRack.csd" --seconds 3
	ranCleanly "the default instrument in an ASCII folder" || finish
fi
# What is saved over it: the default instrument relabelled in another colour.
saveOver="$reports/win-paths-reloaded.csd" newColour=64,52,30
sed -e 's/text("OSTREL VCO")/text("RELOADED")/' -e 's/^\(form .*\)colour(43, 45, 49)/\1colour(64, 52, 30)/' "$root/OstrelRack.csd" >"$saveOver"

name="win-$folder"
OSTREL_SAVE_OVER="$saveOver" rack "$name" --patch module-only --csd "$root/OstrelRack.csd" --seconds 3 \
	--interact "$fixtures/save-over-interact.sh"
if ranCleanly "the user folder $(rundir "$name")/user"; then
	stdout="$(field stdout)" panel="$(field panel)"
	if [ "${panel##* }" = 120x379 ] && result="$(python3 "$here/panel-diff.py" "$ascii" "${panel% *}" --scale 1 \
		$(lampMasks "$root/OstrelRack.csd") --tolerance 2 --max-fraction 0)"; then
		ok "in the folder $folder the default instrument's panel is drawn as in an ASCII one ($result)"
	else
		fail "in the folder $folder the panel is ${panel##* }, against the ASCII folder's: ${result:-not compared} (see ${panel% *} and $ascii)"
	fi
	played="$(rates "$stdout")"
	if [ "${played%%,*}" = 44100.0 ] && ! grep -aq 'could not compile' "$stdout"; then
		ok "Csound compiles the .csd there and plays at 44100 Hz"
	else
		fail "Csound started at \"${played:-no rate}\" or did not compile (see $stdout)"
	fi
	[ "$(field patch-roundtrip)" = ok ] && ok "the patch saves into that folder with Ctrl+S and reads back" ||
		fail "the patch's round-trip in that folder: $(field patch-roundtrip) (see $report)"
	reloaded="$(shot "$name" | sed 's/\.png$/.reloaded.png/')"
	box="$(panelIn "$reloaded" "$newColour" "$reports/win-paths-reloaded.png")"
	share="$(pixels share "$reports/win-paths-reloaded.png" "$newColour" 2>/dev/null)"
	if grep -aqF "OstrelRack.csd: reloaded" "$stdout" && [ "$(awk '{ print $3 "x" $4 }' <<<"$box")" = 120x379 ] &&
		formShare "$share"; then
		ok "a .csd saved over the running one there is noticed, reloaded and drawn ($share of the panel in its new colour)"
	else
		fail "the .csd saved over the running one: $(grep -ac 'OstrelRack.csd: reloaded' "$stdout") reloads, its panel ${box:-not found} (see $reloaded, $stdout)"
	fi
fi

# besideIn NAME: Rack.exe -h with reads-beside.csd and its two files in the
# plug-in's folder of the user folder of run NAME; prints what it read.
expected="beside: include gives 4242, sound file 4410 frames, sample 1 = 0.0002, sample 2 = 0.0004"
besideIn() {
	local dir; dir="$(rundir "$1")"
	userFolder "$dir"
	local plugin="$dir/user/$pluginsFolder/OstrelRack"
	cp "$fixtures/reads-beside.csd" "$plugin/OstrelRack.csd"
	echo 'giBeside = 4242' >"$plugin/beside.inc"
	rampWav "$plugin/beside.wav"
	sideBySide OstrelRack >"$dir/patch.vcv"
	headless "$dir" "$dir/patch.vcv" 2
	stdout="$dir/stdout.txt"
}
besideIn win-beside
if grep -aqF "$expected" "$stdout"; then
	ok "in an ASCII folder Csound reads the #include file and the WAV file beside the .csd by relative paths"
else
	fail "in an ASCII folder: no \"$expected\": $(grep -a -m1 "Cannot open\|cannot open\|error" "$stdout") (see $stdout)"
fi
besideIn "win-$folder-beside"
if grep -aqF "$expected" "$stdout"; then
	ok "in the folder $folder Csound reads the #include file and the WAV file beside the .csd by relative paths"
else
	fail "in the folder $folder: no \"$expected\": $(grep -a -m1 "Cannot open\|cannot open\|error" "$stdout") (see $stdout)"
fi
finish
