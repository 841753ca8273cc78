#!/usr/bin/env bash
# Windows draws the same panels as Linux: each example's panel in the Windows
# host (its crop from test-examples.sh's run of it alone at scale 1, or a run
# made here) against the Linux Rack 2 host's crop of the same example from a
# build of the same copy of the checkout, lamps and their halos left out: both
# the same size, no pixel more than 2 of 255 levels apart, the tolerance the
# panels of Rack v1 and Rack 2 meet.
set -u
. "$(dirname "$0")/lib.sh"
TOLERANCE=2
sameLinuxPlugin || finish
linuxPlugin="$REAL_RACK2_CACHE/plugin-src/dist/OstrelRack/plugin.so"
windowsPlugin="$built/dist/OstrelRack/plugin.dll"
# newer FILE THAN: FILE exists and is newer than THAN.
newer() { [ -s "$1" ] && [ "$1" -nt "$2" ]; }

csds=("$root"/OstrelRack.csd "$root"/examples/*.csd)
linuxCrop() { echo "$REAL_RACK2_CACHE/shots/win-ref-$1.panel.png"; }
# The Linux crops that are missing, made first, three runs at a time.
started=0
for csd in "${csds[@]}"; do
	name="$(basename "$csd" .csd)"
	newer "$(linuxCrop "$name")" "$linuxPlugin" && continue
	bash "$linuxKit" run --name "win-ref-$name" --patch module-only --csd "$csd" --scale 1 --seconds 3 >"$reports/win-ref-$name.txt" 2>&1 &
	started=$((started + 1))
	[ $((started % 3)) -ne 0 ] || wait
done
wait

for csd in "${csds[@]}"; do
	name="$(basename "$csd" .csd)"
	windows="$(shot "alone-$name" | sed 's/\.png$/.panel.png/')"
	if ! newer "$windows" "$windowsPlugin"; then
		rack "alone-$name" --patch module-only --csd "$csd" --seconds 3
		ranCleanly "$name on Windows" || continue
	fi
	linux="$(linuxCrop "$name")"
	newer "$linux" "$linuxPlugin" || { fail "$name: no Linux Rack 2 crop (see $reports/win-ref-$name.txt)"; continue; }
	sizes="$(pixels size "$windows") $(pixels size "$linux")"
	[ "${sizes% *}" = "${sizes#* }" ] || { fail "$name: the Windows panel is ${sizes% *}, the Linux one ${sizes#* } (see $windows, $linux)"; continue; }
	if result="$(python3 "$here/panel-diff.py" "$linux" "$windows" --scale 1 $(lampMasks "$csd") --tolerance "$TOLERANCE" \
		--max-fraction 0 --diff "$reports/win-panel-$name.diff.ppm")"; then
		ok "$name: the Windows panel (${sizes% *}) is the Linux one outside the lamps ($result)"
	else
		fail "$name: the Windows panel against the Linux one: $result, where none may differ by more than $TOLERANCE (see $reports/win-panel-$name.diff.ppm, $windows, $linux)"
	fi
done
finish
