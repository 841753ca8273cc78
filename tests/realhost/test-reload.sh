#!/usr/bin/env bash
# Reload in the real host, with cables attached: the default instrument in
# knobs-and-cables.vcv (a cable into V/OCT, two out of OUT), its .csd edited
# while Rack runs (fixtures/reload-interact.sh). A broken edit shows Csound's
# error on the status line and the old orchestra plays on; an edit that adds a
# jack is refused; a good edit rebuilds the panel; the cables and values
# survive all three into the saved patch, and the context menu has Reload.
set -u
. "$(dirname "$0")/lib.sh"
# Screen pixels at scale 2: the top of the panel (where the status line's band
# is, in its margin left of the text), for the module at 12 HP.
band="423 127"

rack reload --scale 2 --patch "$fixtures/knobs-and-cables.vcv" --seconds 4 --interact "$fixtures/reload-interact.sh"
# The module's warnings name the plug-in's folder, which the script counts
# against a clean load: here they are the point, so only they may be there.
detail="$(field load-detail)"
if [ "$(field load)" = fail ] && [[ "$detail" == *"Reload failed"* || "$detail" == *"Reload refused"* ]]; then
	ok "the only warnings naming the plug-in are the reload's"
elif [ "$(field load)" != ok ]; then
	fail "the plug-in did not load: $detail (see $report)"
fi
[ "$(field crash)" = none ] && [ "$(field quit)" = ok ] && [ "$(field window)" = ok ] ||
	fail "Rack did not run to the end: crash $(field crash), quit $(field quit), window $(field window) (see $report)"
[ "$(field patch-roundtrip)" = ok ] && ok "the saved patch keeps every module, cable and value after three reloads" ||
	fail "patch round-trip after the reloads: $(field patch-roundtrip)"

stdout="$(field stdout)"
expect() {
	if grep -aqF -- "$1" "$stdout"; then ok "$2"; else fail "$2: no \"$1\" in $stdout"; fi
}
expect "Status: Reload failed: line 27: syntax error" "a broken edit puts Csound's first error on the status line"
expect "Status: Reload refused: the file now has 2 CV inputs" "an edit that adds a jack is refused"
expect "OstrelRack.csd: reloaded" "a good edit is taken up"

red() { awk -F, '{ exit !($1 > 110 && $2 < 40 && $3 < 40) }' <<<"$(pixels at "$1" $band)"; }
base="$(shot reload)"
for state in broken refused; do
	red "${base%.png}.$state.png" && ok "the $state panel shows the status band" ||
		fail "no status band on the $state panel: $(pixels at "${base%.png}.$state.png" $band) (see ${base%.png}.$state.png)"
done
red "${base%.png}.reloaded.png" && fail "the status band stays after a good reload (see ${base%.png}.reloaded.png)" ||
	ok "the reloaded panel has no status band"
finish
