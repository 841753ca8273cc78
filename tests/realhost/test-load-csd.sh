#!/usr/bin/env bash
# The module's "Load .csd…" in the real host, its file dialog answered with a second file of the same jacks
# (fixtures/marks-its-name.csd, whose header leaves a marker named after the file as Csound compiles it): the
# module compiles and plays the chosen file, and the host's undo (Ctrl+Z) brings the first one back. In the
# hosts whose kit answers the file dialog (REAL_RACK2_FILE_ANSWER; lib.sh's table says why not elsewhere).
set -u
. "$(dirname "$0")/lib.sh"
out="$reports/load-csd"
rm -rf "$out" && mkdir -p "$out"
for name in first second; do
	sed -e "s|@OUT@|$out|g" -e "s|@NAME@|$name|g" "$fixtures/marks-its-name.csd" >"$out/$name.csd"
done

# The module's place in the patch (HP), a point of its panel to right-click, and the menu's "Load .csd…" under
# it, in screen pixels at scale 1: Rack's own menu entries come before the module's.
pos=12 click="270 250" load="317 553" version=2.4.1
python3 - "$out/patch.vcv" "$pos" "$version" <<'PY'
import json, sys
version = sys.argv[3]
module = {"id": 1, "plugin": "OstrelRack", "version": version[0] + ".0.0", "model": "OstrelRack", "pos": [int(sys.argv[2]), 0], "params": []}
json.dump({"version": version, "modules": [module], "cables": []}, open(sys.argv[1], "w"), indent=1)
PY
printf '%s\n' "xdotool mousemove $click; sleep 0.3; xdotool click 3; sleep 1" 'grab "${shot%.png}.menu.png"' \
	"xdotool mousemove $load; sleep 0.3; xdotool click 1; sleep 3" "rm -f '$out/first'" \
	"xdotool mousemove 900 700; sleep 0.3; xdotool key ctrl+z; sleep 3" >"$out/load-interact.sh"

REAL_RACK2_FILE_ANSWER="$out/second.csd" rack load-csd --patch "$out/patch.vcv" --csd "$out/first.csd" --seconds 2 --interact "$out/load-interact.sh"
ranCleanly "Load .csd…"
menu="$(shot load-csd)"
[ -f "$out/second" ] && ok "Load .csd… compiles the file the dialog chose" ||
	fail "the chosen file was not compiled (see ${menu%.png}.menu.png and $(field stdout))"
[ -f "$out/first" ] && ok "undo brings the file played before back" || fail "after Ctrl+Z the first file was not compiled again (see $(field stdout))"

# "Save .csd as…", the entry under "Load .csd…": the text that plays goes to the chosen file, which the module
# then plays (its stamp tells the module's log line).
save="${load% *} $((${load#* } + 21))"
printf '%s\n' "xdotool mousemove $click; sleep 0.3; xdotool click 3; sleep 1" \
	"xdotool mousemove $save; sleep 0.3; xdotool click 1; sleep 3" >"$out/save-interact.sh"
REAL_RACK2_FILE_ANSWER="$out/saved.csd" rack save-csd --patch "$out/patch.vcv" --csd "$out/first.csd" --seconds 2 --interact "$out/save-interact.sh"
ranCleanly "Save .csd as…"
cmp -s "$out/first.csd" "$out/saved.csd" && grep -aqF "saved.csd: reloaded" "$(field stdout)" &&
	ok "Save .csd as… writes the text that plays to the chosen file, and the module plays that file" ||
	fail "Save .csd as… did not write or play $out/saved.csd (see $(field stdout))"
finish
