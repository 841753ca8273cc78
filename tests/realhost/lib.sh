# Shared by the real-host tests (sourced, not run): where things are, one real
# host run with its report kept in the cache, and the ok/FAIL lines.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tests/realhost"
fixtures="$here/fixtures"
# OSTREL_RACK_HOST=2 (the Rack 2 tests set it) points everything below at the
# Rack v2 kit, REAL_RACK2 and REAL_RACK2_CACHE, whose report lines start with
# "real-rack2"; OSTREL_RACK_HOST=win at the Rack 2 kit for Windows under Wine,
# REAL_RACK2_WIN and REAL_RACK2_WIN_CACHE ("real-rack2-win"); by default the
# Rack v1 kit, REAL_RACK and REAL_RACK_CACHE.
if [ "${OSTREL_RACK_HOST:-1}" = win ]; then
	REAL_RACK="${REAL_RACK2_WIN:-$root/../shared/real-rack2-win/real-rack2-win.sh}"
	REAL_RACK_CACHE="${REAL_RACK2_WIN_CACHE:-${TMPDIR:-/tmp}/real-rack2-win}"
	export REAL_RACK2_WIN_CACHE="$REAL_RACK_CACHE"
	P=real-rack2-win
	pluginsFolder=plugins-win-x64
	# The Linux Rack 2 kit, which the tests that compare the two hosts run too.
	linuxKit="${REAL_RACK2:-$root/../shared/real-rack2/real-rack2.sh}"
	export REAL_RACK2_CACHE="${REAL_RACK2_CACHE:-${TMPDIR:-/tmp}/real-rack2}"
elif [ "${OSTREL_RACK_HOST:-1}" = 2 ]; then
	REAL_RACK="${REAL_RACK2:-$root/../shared/real-rack2/real-rack2.sh}"
	REAL_RACK_CACHE="${REAL_RACK2_CACHE:-${TMPDIR:-/tmp}/real-rack2}"
	export REAL_RACK2_CACHE="$REAL_RACK_CACHE"
	P=real-rack2
	pluginsFolder=plugins-lin-x64
else
	REAL_RACK="${REAL_RACK:-$root/../shared/real-rack/real-rack.sh}"
	REAL_RACK_CACHE="${REAL_RACK_CACHE:-${TMPDIR:-/tmp}/real-rack}"
	export REAL_RACK_CACHE
	P=real-rack
	pluginsFolder=plugins-v1
fi
# The kits build a copy of the checkout, away from ../shared: its `make dep`
# finds the dependencies' sources and the finished builds through these.
export DEP_SOURCES="${DEP_SOURCES:-$root/../shared/dep-sources}"
export OSTREL_DEP_CACHE="${OSTREL_DEP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrelrack-dep}"
# The reports of the tests' runs, beside the script's own run folders.
reports="$REAL_RACK_CACHE/realhost"
mkdir -p "$reports"

failures=0
ok() { echo "ok $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
finish() { [ "$failures" -eq 0 ]; exit $?; }

# rack NAME [run options]: one run of the real host named NAME; its report goes
# to $report ($reports/NAME.txt), and field reads the report's lines.
rack() {
	local name="$1"; shift
	report="$reports/$name.txt"
	bash "$REAL_RACK" run --name "$name" "$@" >"$report" 2>&1
}
field() { sed -n "s/^$P $1 //p" "$report" | head -1; }
rundir() { echo "$REAL_RACK_CACHE/runs/$1"; }
shot() { echo "$REAL_RACK_CACHE/shots/$1.png"; }

# A run that must have loaded the plug-in, not crashed and quit when asked;
# prints one FAIL line naming the report when it did not. NAME is the run's.
ranCleanly() {
	local what="$1"
	[ -n "$(field load)" ] || { fail "$what: the run did not complete: $(tail -1 "$report") (see $report)"; return 1; }
	[ "$(field load)" = ok ] || { fail "$what: the plug-in did not load: $(field load-detail) (see $report)"; return 1; }
	[ "$(field crash)" = none ] || { fail "$what: Rack crashed with $(field crash) (stack trace in $(field log))"; return 1; }
	[ "$(field quit)" = ok ] && [ "$(field window)" = ok ] || { fail "$what: Rack did not run to the end (quit $(field quit), window $(field window); see $report)"; return 1; }
}

# The form line's colour of a .csd as R,G,B (what the panel is found by).
formColour() { grep -m1 -E '^form ' "$1" | grep -oE 'colour\([0-9]+, *[0-9]+, *[0-9]+' | grep -oE '[0-9]+, *[0-9]+, *[0-9]+' | tr -d ' '; }
# The form line's width in panel pixels.
formWidth() { grep -m1 -E '^form ' "$1" | sed -n 's/.*size(\([0-9]*\),.*/\1/p'; }

# The "sr = N" lines Csound printed in a run's output FILE, one per compile,
# as N comma-separated.
rates() { sed 's/\x1b\[[0-9;]*m//g' "$1" | grep -ao 'sr = [0-9.]*' | sed 's/sr = //' | paste -sd, -; }
# rampWav FILE: 4410 frames of a 16-bit ramp at 44100 Hz (sample i is 7 i),
# so that what a reader finds in it is known.
rampWav() {
	python3 - "$1" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", i * 7) for i in range(4410)))
PY
}
# panelIn SHOT R,G,B OUT: crops the panel of that form colour out of a
# screenshot into OUT and prints "x y w h" (exits non-zero when there is none).
# The Windows kit uses the Linux Rack 2 kit's panel-crop.py.
panelIn() { python3 "$(dirname "${linuxKit:-$REAL_RACK}")/panel-crop.py" "$1" "$3" "$2"; }
pixels() { python3 "$here/pixels.py" "$@"; }

# The panel pixels of a .csd's lamps with their halos, as panel-diff.py's
# --mask options: lamps animate, so pictures of a panel are compared without.
lampMasks() { sed -n 's/^light bounds(\([0-9.]*\), *\([0-9.]*\), *\([0-9.]*\), *\([0-9.]*\)).*/\1 \2 \3 \4/p' "$1" |
	awk '{ printf "--mask=%g,%g,%g,%g\n", $1 - 1.5 * $3, $2 - 1.5 * $4, 4 * $3, 4 * $4 }'; }

# The Windows host (OSTREL_RACK_HOST=win) beyond the kit's own runs.
#
# sameLinuxPlugin: makes the Linux Rack 2 kit's plug-in the build of the same
# copy of the checkout that the Windows kit built (built again when the two
# copies' sources differ), so that the two hosts run the same code.
sameLinuxPlugin() {
	local win="$REAL_RACK_CACHE/plugin-src" lin="$REAL_RACK2_CACHE/plugin-src" part
	for part in src res Makefile plugin.json OstrelRack.csd dep/build.sh dep/patches; do
		diff -rq "$win/$part" "$lin/$part" >/dev/null 2>&1 && continue
		bash "$linuxKit" plugin "$win" >"$reports/linux-plugin.txt" 2>&1 ||
			{ fail "the Linux Rack 2 plug-in did not build from $win (see $reports/linux-plugin.txt)"; return 1; }
		break
	done
	[ -f "$lin/dist/OstrelRack/plugin.so" ] || { fail "no Linux Rack 2 plug-in in $lin"; return 1; }
}

# winUser DIR [SLUG:CSD]...: a fresh user folder DIR/user holding the Windows
# kit's build of the plug-in and, for each SLUG:CSD, a copy of it as a plug-in
# of that name playing CSD (as the Linux kit's --also lays them out), with
# settings that keep Rack off the network at 44100 Hz.
winUser() {
	local dir="$1" dist="$REAL_RACK_CACHE/plugin-src/dist/OstrelRack" extra slug; shift
	rm -rf "$dir"; mkdir -p "$dir/user/plugins-win-x64"
	cp -r "$dist" "$dir/user/plugins-win-x64/"
	for extra in "$@"; do
		slug="${extra%%:*}"
		cp -r "$dist" "$dir/user/plugins-win-x64/$slug"
		rm "$dir/user/plugins-win-x64/$slug/OstrelRack.csd"
		cp "${extra#*:}" "$dir/user/plugins-win-x64/$slug/$slug.csd"
		jq --arg s "$slug" '.slug = $s | .name = $s | .modules[0].slug = $s | .modules[0].name = $s' "$dist/plugin.json" \
			>"$dir/user/plugins-win-x64/$slug/plugin.json"
	done
	winSettings "$dir/user/settings.json"
}
winSettings() {
	echo '{"token": "", "autoCheckUpdates": false, "showTipsOnLaunch": false, "sampleRate": 44100.0, "threadCount": 1}' >"$1"
}

# winHeadless DIR PATCH SECONDS: Rack.exe -h under Wine as the kit runs it (its
# prefix, no display, no network, no sound drivers, nothing on Wine's PATH)
# with the user folder DIR/user, playing PATCH for SECONDS; Rack's output goes
# to DIR/stdout.txt and its log, with CR line ends removed, to DIR/log.txt.
# Returns Rack's exit code (137 when it was killed for not ending).
winPath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
winHeadless() {
	local dir="$1" patch="$2" seconds="$3" rackDir="$REAL_RACK_CACHE/Rack" status
	(
		export WINEPREFIX="$REAL_RACK_CACHE/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d;winepulse.drv=d"
		export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9
		unset DISPLAY WINEPATH
		(sleep "$seconds"; echo) | timeout -s KILL $((seconds + 60)) wine "$rackDir/Rack.exe" -h -s "$(winPath "$rackDir")" \
			-u "$(winPath "$dir/user")" "$(winPath "$patch")" >"$dir/stdout.txt" 2>&1
		status=$?
		wineserver -k >/dev/null 2>&1
		exit $status
	)
	status=$?
	tr -d '\r' <"$dir/user/log.txt" >"$dir/log.txt" 2>/dev/null
	return $status
}
# Modules side by side, one per slug, in a patch Rack 2 opens (plain JSON).
sideBySide() { printf '%s\n' "$@" | jq -R . | jq -s '{version: "2.4.1", cables: [],
	modules: [to_entries[] | {id: (.key + 1), plugin: .value, version: "2.0.0", model: .value, pos: [(.key * 21), 0]}]}'; }
