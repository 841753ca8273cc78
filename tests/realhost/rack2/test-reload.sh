#!/usr/bin/env bash
# Reload in Rack 2, with cables attached (fixtures/knobs-and-cables.vcv and
# fixtures/rack2-reload-interact.sh): a broken edit puts Csound's error on the
# status line and the old orchestra plays on; an edit that adds a jack is
# refused, with the band; a good edit that moves the V/OCT jack rebuilds the
# panel, the jack's cable follows it (Rack 2 finds a module's jacks among its
# widgets, so the panel keeps the same jack widgets), the band goes, and the
# cables and values are in the save. Run for Windows too (win/test-reload.sh
# sets OSTREL_RACK_HOST=win).
set -u
[ "${OSTREL_RACK_HOST:-}" = win ] || OSTREL_RACK_HOST=2
. "$(dirname "$0")/../lib.sh"
# Screen pixels at scale 1: the status band's left margin at the panel's top,
# and the moved V/OCT jack's plug ring, in the cable's colour (#c91847).
band="211 70" jack="248 405" old="248 365"

rack rack2-reload --patch "$fixtures/knobs-and-cables.vcv" --seconds 3 --interact "$fixtures/rack2-reload-interact.sh"
detail="$(field load-detail)"
if [ "$(field load)" = fail ] && [[ "$detail" != *"Reload failed"* && "$detail" != *"Reload refused"* ]]; then
	fail "the plug-in did not load: $detail (see $report)"
fi
[ "$(field crash)" = none ] && [ "$(field quit)" = ok ] && [ "$(field window)" = ok ] ||
	fail "Rack did not run to the end: crash $(field crash), quit $(field quit), window $(field window) (see $report)"
[ "$(field patch-roundtrip)" = ok ] && ok "the saved patch keeps every module, cable and value after the reloads" ||
	fail "patch round-trip after the reloads: $(field patch-roundtrip)"
stdout="$(field stdout)"
grep -aqF "Status: Reload failed: line 27: syntax error" "$stdout" && ok "a broken edit puts Csound's first error on the status line" ||
	fail "no \"Status: Reload failed: line 27: syntax error\" in $stdout"
grep -aqF "Status: Reload refused: the file now has 2 CV inputs" "$stdout" && ok "an edit that adds a jack is refused" ||
	fail "no \"Status: Reload refused: the file now has 2 CV inputs\" in $stdout"
grep -aqF "OstrelRack.csd: reloaded" "$stdout" && ok "a good edit is taken up" || fail "no \"OstrelRack.csd: reloaded\" in $stdout"

red() { awk -F, '{ exit !($1 > 110 && $2 < 60 && $3 < 90) }' <<<"$(pixels at "$1" $2 $3)"; }
base="$(shot rack2-reload)"
for state in broken refused; do
	red "${base%.png}.$state.png" $band && ok "the $state panel shows the status band" ||
		fail "no status band on the $state panel: $(pixels at "${base%.png}.$state.png" $band) (see ${base%.png}.$state.png)"
done
red "${base%.png}.reloaded.png" $band && fail "the status band stays after a good reload (see ${base%.png}.reloaded.png)" ||
	ok "the reloaded panel has no status band"
if red "${base%.png}.reloaded.png" $jack && ! red "${base%.png}.reloaded.png" $old; then
	ok "the V/OCT cable's plug moved with its jack"
else
	fail "the V/OCT plug is not at the moved jack: $(pixels at "${base%.png}.reloaded.png" $jack) there, $(pixels at "${base%.png}.reloaded.png" $old) at the old place (see ${base%.png}.reloaded.png)"
fi
finish
