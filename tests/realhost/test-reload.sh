#!/usr/bin/env bash
# Reload in the real host, with cables attached: the default instrument in
# knobs-and-cables.vcv (a cable into V/OCT, two out of OUT), its .csd edited
# while Rack runs (fixtures/reload-interact.sh). A broken edit shows Csound's
# error on the status line, with the band, and the old orchestra plays on; an
# edit that adds a jack is refused, with the band; a good edit rebuilds the
# panel and the band goes; the cables and values survive all three into the
# saved patch. In Rack 2 the good edit also moves the V/OCT jack, and the
# jack's cable follows it (Rack 2 finds a module's jacks among its widgets, so
# the panel keeps the same jack widgets).
set -u
. "$(dirname "$0")/lib.sh"
# Screen pixels: the top of the panel, where the status line's band is, in its
# margin left of the text, for the module at 12 HP (Rack v1 at scale 2, Rack 2
# at scale 1); in Rack 2 the moved V/OCT jack's plug ring, in the cable's
# colour (#c91847), and its old place. The band's red: well above green and
# blue, which Rack 2's light layer lifts a little.
if [ "$major" = 1 ]; then
	scale=2 band="423 127"
	red() { awk -F, '{ exit !($1 > 110 && $2 < 40 && $3 < 40) }' <<<"$(pixels at "$1" $2 $3)"; }
else
	scale=1 band="211 70" jack="248 405" old="248 365"
	red() { awk -F, '{ exit !($1 > 110 && $2 < 60 && $3 < 90) }' <<<"$(pixels at "$1" $2 $3)"; }
fi

rack reload --scale "$scale" --patch "$fixtures/knobs-and-cables.vcv" --seconds 4 --interact "$fixtures/reload-interact.sh"
ranReloading "three reloads" && ok "the only warnings naming the plug-in are the reload's"
[ "$(field patch-roundtrip)" = ok ] && ok "the saved patch keeps every module, cable and value after three reloads" ||
	fail "patch round-trip after the reloads: $(field patch-roundtrip)"

stdout="$(field stdout)"
expect() {
	if grep -aqF -- "$1" "$stdout"; then ok "$2"; else fail "$2: no \"$1\" in $stdout"; fi
}
expect "Status: Reload failed: line 27: syntax error" "a broken edit puts Csound's first error on the status line"
expect "Status: Reload refused: the file now has 2 CV inputs" "an edit that adds a jack is refused"
expect "OstrelRack.csd: reloaded" "a good edit is taken up"

base="$(shot reload)"
for state in broken refused; do
	red "${base%.png}.$state.png" $band && ok "the $state panel shows the status band" ||
		fail "no status band on the $state panel: $(pixels at "${base%.png}.$state.png" $band) (see ${base%.png}.$state.png)"
done
red "${base%.png}.reloaded.png" $band && fail "the status band stays after a good reload (see ${base%.png}.reloaded.png)" ||
	ok "the reloaded panel has no status band"
runsHere moved-jack || finish
if red "${base%.png}.reloaded.png" $jack && ! red "${base%.png}.reloaded.png" $old; then
	ok "the V/OCT cable's plug moved with its jack"
else
	fail "the V/OCT plug is not at the moved jack: $(pixels at "${base%.png}.reloaded.png" $jack) there, $(pixels at "${base%.png}.reloaded.png" $old) at the old place (see ${base%.png}.reloaded.png)"
fi
finish
