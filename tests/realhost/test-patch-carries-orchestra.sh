#!/usr/bin/env bash
# A patch that carries its orchestra, opened in a fresh user folder where the file it names does not exist
# (fixtures/carried-orchestra.csd, inside a patch saved on "another machine"). Compiling that orchestra runs a
# program that leaves a marker, and it writes its first 4410 samples to a file. Played from the installed .csd
# first, it leaves the samples the patch's author heard. Opened from the patch, it waits for trust: no marker, no
# samples, and the status line says so. Opened again with a click on the menu's "Trust and play", it runs: the
# marker appears and its samples equal the original's.
set -u
. "$(dirname "$0")/lib.sh"
out="$reports/carried-orchestra"
rm -rf "$out" && mkdir -p "$out"
sed "s|@OUT@|$out|g" "$fixtures/carried-orchestra.csd" >"$out/orchestra.csd"

# The module's place in the patch (HP), a point of its panel to right-click, and the menu's "Trust and play"
# under it, in screen pixels at scale 1: the host's own menu entries come before the module's.
if [ "$major" = 1 ]; then
	pos=12 click="600 250" trust="647 490" version=1.1.6
else
	pos=12 click="270 250" trust="317 531" version=2.4.1
fi
python3 - "$out/orchestra.csd" "$out/foreign.vcv" "$pos" "$version" <<'PY'
import json, sys
text = open(sys.argv[1]).read()
version = sys.argv[4]
module = {"id": 1, "plugin": "OstrelRack", "version": version[0] + ".0.0", "model": "OstrelRack", "pos": [int(sys.argv[3]), 0],
          "params": [], "data": {"file": "/a/folder/of/another/machine/Foreign.csd", "orchestra": text,
                                 "machine": "0123456789abcdef0123456789abcdef"}}
json.dump({"version": version, "modules": [module], "cables": []}, open(sys.argv[2], "w"), indent=1)
PY
printf '%s\n' "xdotool mousemove $click; sleep 0.3; xdotool click 3; sleep 1" 'grab "${shot%.png}.menu.png"' \
	"xdotool mousemove $trust; sleep 0.3; xdotool click 1; sleep 3" >"$out/trust-interact.sh"

rack carried-original --patch module-only --csd "$out/orchestra.csd" --seconds 3
if ranCleanly "the orchestra played from its file" && [ -f "$out/ran" ] && [ "$(wc -l <"$out/samples.txt" 2>/dev/null)" = 4410 ]; then
	mv "$out/samples.txt" "$out/original.txt" && rm -f "$out/ran"
	ok "played from its file, the orchestra runs its program and writes its 4410 samples"
else
	fail "played from its file, the orchestra left no marker or not 4410 samples (see $(field stdout))"
fi

rack carried-untrusted --patch "$out/foreign.vcv" --seconds 3
ranCleanly "the untrusted copy"
[ ! -e "$out/ran" ] && [ ! -e "$out/samples.txt" ] && ok "the copy that has not run here runs nothing: no marker, no samples" ||
	fail "the untrusted copy ran: $(ls "$out")"
grep -aqF "Status: This patch carries an orchestra that has not run on this machine; choose Trust and play in the module's menu" "$(field stdout)" &&
	ok "the status line asks for trust" || fail "no status line asking for trust in $(field stdout)"

rack carried-trusted --patch "$out/foreign.vcv" --seconds 2 --interact "$out/trust-interact.sh"
ranCleanly "the copy trusted from the menu"
menu="$(shot carried-trusted)"
if [ -f "$out/ran" ] && cmp -s "$out/original.txt" "$out/samples.txt"; then
	ok "after Trust and play the copy runs, and its 4410 samples equal those of the original"
else
	fail "after Trust and play: marker $([ -f "$out/ran" ] && echo present || echo missing), $(wc -l <"$out/samples.txt" 2>/dev/null || echo no) samples (see ${menu%.png}.menu.png and $(field stdout))"
fi
finish
