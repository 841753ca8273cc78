#!/usr/bin/env bash
# Loading a file with other jacks than the module's, from the menu's "Load .csd…" (the dialog answered with
# REAL_RACK2_FILE_ANSWER): the module is made again in place. The patch's module starts with jacks a and b in and
# out, a cable from out into each input. A file with input a alone keeps the cable into a and drops the one into b;
# a file with a third input keeps both. The new file compiles (its header leaves a marker, from
# fixtures/marks-its-name.csd), Rack runs on and saves the new jacks' cables; undo (Ctrl+Z) brings the first file
# back.
set -u
OSTREL_RACK_HOST=2
. "$(dirname "$0")/../lib.sh"
out="$reports/load-other-jacks"
rm -rf "$out" && mkdir -p "$out"
# instrument NAME INPUTS...: the fixture with those cvinput channels, 40 px apart.
instrument() {
	local name="$1" y=150 jacks=""
	shift
	for channel in "$@"; do
		jacks+="cvinput bounds(48, $y, 24, 24), channel(\"$channel\")\n"
		y=$((y + 40))
	done
	{ printf "$jacks"; sed -e "s|@OUT@|$out|g" -e "s|@NAME@|$name|g" "$fixtures/marks-its-name.csd"; } >"$out/$name.csd"
}
instrument first a b
instrument fewer a
instrument more a b c
cat >"$out/patch.vcv" <<'EOF'
{"version": "2.4.1", "modules": [{"id": 1, "plugin": "OstrelRack", "version": "2.0.0", "model": "OstrelRack", "pos": [12, 0], "params": []}],
 "cables": [{"id": 11, "outputModuleId": 1, "outputId": 0, "inputModuleId": 1, "inputId": 0, "color": "#c91847"},
            {"id": 12, "outputModuleId": 1, "outputId": 0, "inputModuleId": 1, "inputId": 1, "color": "#0986ad"}]}
EOF
# The panel's point to right-click and the menu's "Load .csd…" under it (screen pixels at scale 1).
printf '%s\n' "xdotool mousemove 270 120; sleep 0.3; xdotool click 3; sleep 1" 'grab "${shot%.png}.menu.png"' \
	"xdotool mousemove 317 423; sleep 0.3; xdotool click 1; sleep 3" 'grab "${shot%.png}.loaded.png"' >"$out/load.sh"
cp "$out/load.sh" "$out/load-undo.sh"
printf '%s\n' "rm -f '$out/first'; xdotool mousemove 900 700; sleep 0.3; xdotool key ctrl+z; sleep 3" >>"$out/load-undo.sh"

# savedInputs NAME: the input ids the run's save has cables into, comma-separated.
savedInputs() {
	python3 -c 'import json, sys; print(",".join(str(c["inputId"]) for c in sorted(json.load(open(sys.argv[1]))["cables"], key=lambda c: c["inputId"])))' \
		"$(rundir "$1")/patch.saved.json" 2>/dev/null
}

for case in "fewer 0 load" "more 0,1 load-undo"; do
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
	else
		[ -f "$out/first" ] && ok "undo makes the module again with the first file" ||
			fail "after Ctrl+Z the first file was not compiled again (see $(field stdout))"
	fi
done
finish
