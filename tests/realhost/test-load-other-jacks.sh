#!/usr/bin/env bash
# Loading a file with other jacks than the module's, from the menu's "Load .csd…" (the dialog answered with
# REAL_RACK2_FILE_ANSWER): the module is made again in place. The patch's module starts with jacks a and b in and
# out, a cable from out into each input. A file with input a alone keeps the cable into a and drops the one into b;
# a file with a third input keeps both. The new file compiles (its header leaves a marker, from
# fixtures/marks-its-name.csd), Rack runs on and saves the new jacks' cables; undo (Ctrl+Z) brings the first file
# back.
set -u
. "$(dirname "$0")/lib.sh"
out="$reports/load-other-jacks"
rm -rf "$out" && mkdir -p "$out"
# instrument NAME KNOBS INPUTS...: the fixture with knobs on the comma-separated channels KNOBS and cvinputs on
# the channels INPUTS, 40 px apart.
instrument() {
	local name="$1" y=150 jacks="" x=10 knob
	for knob in ${2//,/ }; do
		jacks+="rslider bounds($x, 30, 40, 40), channel(\"$knob\"), range(0, 1, 0.5)\n"
		x=$((x + 50))
	done
	shift 2
	for channel in "$@"; do
		jacks+="cvinput bounds(48, $y, 24, 24), channel(\"$channel\")\n"
		y=$((y + 40))
	done
	{ printf "$jacks"; sed -e "s|@OUT@|$out|g" -e "s|@NAME@|$name|g" "$fixtures/marks-its-name.csd"; } >"$out/$name.csd"
}
instrument first level a b
instrument fewer level a
instrument more other,level a b c
cat >"$out/patch.vcv" <<'EOF'
{"version": "2.4.1", "modules": [{"id": 1, "plugin": "OstrelRack", "version": "2.0.0", "model": "OstrelRack", "pos": [12, 0], "params": [{"id": 0, "value": 0.8}]}],
 "cables": [{"id": 11, "outputModuleId": 1, "outputId": 0, "inputModuleId": 1, "inputId": 0, "color": "#c91847"},
            {"id": 12, "outputModuleId": 1, "outputId": 0, "inputModuleId": 1, "inputId": 1, "color": "#0986ad"}]}
EOF
# The panel's point to right-click and the menu's "Load .csd…" under it (screen pixels at scale 1).
printf '%s\n' "xdotool mousemove 270 120; sleep 0.3; xdotool click 3; sleep 1" 'grab "${shot%.png}.menu.png"' \
	"xdotool mousemove 317 423; sleep 0.3; xdotool click 1; sleep 3" 'grab "${shot%.png}.loaded.png"' >"$out/load.sh"
cp "$out/load.sh" "$out/load-undo.sh"
printf '%s\n' "rm -f '$out/first'; xdotool mousemove 900 700; sleep 0.3; xdotool key ctrl+z; sleep 3" >>"$out/load-undo.sh"

# savedParam NAME J: parameter J's value in the run's save.
savedParam() {
	python3 -c 'import json, sys; print(round([p["value"] for p in json.load(open(sys.argv[1]))["modules"][0]["params"] if p.get("id") == int(sys.argv[2])][0], 3))' \
		"$(rundir "$1")/patch.saved.json" "$2" 2>/dev/null
}
# savedInputs NAME: the input ids the run's save has cables into, comma-separated.
savedInputs() {
	python3 -c 'import json, sys; print(",".join(str(c["inputId"]) for c in sorted(json.load(open(sys.argv[1]))["cables"], key=lambda c: c["inputId"])))' \
		"$(rundir "$1")/patch.saved.json" 2>/dev/null
}

# Each case: the file, the inputs its save has cables into, the interaction, and the level knob's parameter id.
for case in "fewer 0 load-undo 0" "more 0,1 load 1"; do
	set -- $case
	rm -f "$out/first" "$out/$1"
	REAL_RACK2_FILE_ANSWER="$out/$1.csd" rack "jacks-$1" --patch "$out/patch.vcv" --csd "$out/first.csd" --seconds 2 --interact "$out/$3.sh"
	ranCleanly "loading a file with $1 jacks" || continue
	shot="$(shot "jacks-$1")"
	[ -f "$out/$1" ] && ok "a file with $1 jacks is loaded: the module is made again and compiles it" ||
		fail "the file with $1 jacks was not compiled (see ${shot%.png}.menu.png, ${shot%.png}.loaded.png and $(field stdout))"
	if [ "$3" = load ]; then
		[ "$(savedInputs "jacks-$1")" = "$2" ] && ok "with $1 jacks, the cables on the jacks that remain stay ($2)" ||
			fail "with $1 jacks the save has cables into inputs $(savedInputs "jacks-$1"), not $2 (see $(rundir "jacks-$1")/patch.saved.json)"
		[ "$(savedParam "jacks-$1" "$4")" = 0.8 ] && [ "$(savedParam "jacks-$1" 0)" = 0.5 ] &&
			ok "with $1 jacks, the level knob keeps its value by its channel, now parameter $4, and the new knob starts at its default" ||
			fail "with $1 jacks the save has parameter $4 at $(savedParam "jacks-$1" "$4") (not 0.8) and parameter 0 at $(savedParam "jacks-$1" 0) (not 0.5)"
	else
		[ -f "$out/first" ] && ok "undo makes the module again with the first file" ||
			fail "after Ctrl+Z the first file was not compiled again (see $(field stdout))"
	fi
done
finish
