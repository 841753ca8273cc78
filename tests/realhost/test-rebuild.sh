#!/usr/bin/env bash
# A panel rebuilt under the host's feet: fixtures/rebuild-interact.sh clicks the combobox (the host keeps it as
# the parameter touched last and reads it again when a module is removed, as on quit), saves four edits (good,
# broken, one jack more, the original back), the last one while the Tune knob's context menu is open (its
# entries read their knob on every step), then opens the module's context menu; the run saves and quits. Each
# rebuild deletes the widgets the host still held. Runs under glibc's MALLOC_PERTURB_, which fills freed memory,
# so that a widget read after its deletion crashes at once rather than now and then; the sequence runs
# $REBUILD_RUNS times (default 3), since the heap's layout differs from run to run. (Under Wine the heap is
# Windows', which MALLOC_PERTURB_ does not reach: there the runs only show that the sequence does not crash.)
set -u
. "$(dirname "$0")/lib.sh"
runs="${REBUILD_RUNS:-3}"

# Two points of the knob's menu (screen pixels at scale 2), over the rack beside the panel.
menuPoints=("450 395" "420 490")
samePixels() {
	local p
	for p in "${menuPoints[@]}"; do
		[ "$(pixels at "$1" $p)" = "$(pixels at "$2" $p)" ] || return 1
	done
}

for k in $(seq "$runs"); do
	name="rebuild-$k"
	MALLOC_PERTURB_=165 rack "$name" --scale 2 --patch module-only --csd "$root/examples/01-voice.csd" --seconds 3 \
		--interact "$fixtures/rebuild-interact.sh"
	what="run $k of $runs"
	ranReloading "$what" || continue
	stdout="$(field stdout)"
	reloaded="$(grep -ac 'OstrelRack.csd: reloaded' "$stdout")"
	if [ "$reloaded" -ne 2 ] || ! grep -aq 'Status: Reload failed' "$stdout" || ! grep -aq 'Status: Reload refused' "$stdout"; then
		fail "$what: the four edits did not give two rebuilds, a failed and a refused reload ($reloaded rebuilds; see $stdout)"
		continue
	fi
	base="$(shot "$name")"
	if samePixels "$base" "${base%.png}.knob-menu.png" || ! samePixels "$base" "${base%.png}.reloaded.png"; then
		fail "$what: the knob's menu did not show, or stayed after the rebuild (see ${base%.png}.knob-menu.png and .reloaded.png)"
		continue
	fi
	ok "$what: two rebuilds with a touched combobox and an open knob menu, saved and quit without a crash"
done
finish
