# Shared by the real-host tests (sourced, not run): the hosts and what each
# cannot do, where things are, one real host run with its report kept in the
# cache, and the ok/FAIL lines.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tests/realhost"
fixtures="$here/fixtures"

# The hosts, one line each. OSTREL_RACK_HOST names the one the tests run in
# (default 1). Each kit is its script under ../shared, or the kit variable's
# path; its cache is the cache variable's folder, or the kit's own default
# under TMPDIR. What its kit can do beyond run, check and plugin:
#   also      run --also NAME:CSD installs more module types beside ours
#   thumbs    Rack -t, Rack's own screenshot of every module
#   headless  Rack -h plays the patch it is given (Rack v1's ignores it)
#   probe     the kit's probe module reports the engine's rate in headless runs
#   dialogs   its report has a dialog line
#   answers   REAL_RACK2_FILE_ANSWER answers Rack's file dialogs
#   host  kit script                         kit var         cache var             report prefix   plug-ins folder  Rack  library     kit can
hostTable='
1     real-rack/real-rack.sh             REAL_RACK       REAL_RACK_CACHE       real-rack       plugins-v1       1     plugin.so   also thumbs
2     real-rack2/real-rack2.sh           REAL_RACK2      REAL_RACK2_CACHE      real-rack2      plugins-lin-x64  2     plugin.so   also thumbs headless probe dialogs answers
win   real-rack2-win/real-rack2-win.sh   REAL_RACK2_WIN  REAL_RACK2_WIN_CACHE  real-rack2-win  plugins-win-x64  2     plugin.dll  headless probe dialogs
'
# What does not run where, and why: a test (test-NAME.sh as NAME) or one part
# of it (NAME/PART), the host, the reason. run.sh leaves out a whole test
# listed for its host; a test leaves out a part with runsHere PART.
notHere="
browser-panel                 win  the Windows kit has no thumbs command (Rack -t) to draw the panel without a module
bundle                        win  ostrelrack bundle lays out a plugin.so; it does not package a Windows plugin.dll
examples/exercise             1    the exercise drives Rack 2's menus and module browser
examples/exercise             win  the exercise needs every example in one rack (run --also), which the Windows kit cannot install
examples/one-rack             win  the Windows kit cannot install a module type per example (run --also): each plays alone, and all together headless
examples/alone                1    every example plays in one rack (run --also); test-panels-match-stand-in runs each alone
examples/alone                2    every example plays in one rack (run --also); test-panels-match-stand-in runs each alone
examples/headless             1    Rack v1's -h ignores the patch it is given
lights                        1    Rack v1 has no light layer and no room brightness to dim
load-csd                      1    Rack v1's file dialog is GTK's, which its kit cannot answer
load-csd                      win  the Windows kit cannot answer a file dialog (its dialogs are answered with Escape)
load-other-jacks              1    Rack v1's file dialog is GTK's, which its kit cannot answer
load-other-jacks              win  the Windows kit cannot answer a file dialog (its dialogs are answered with Escape)
panels-match-linux            1    it compares the Windows host's panels with the Linux Rack 2 host's
panels-match-linux            2    it compares the Windows host's panels with the Linux Rack 2 host's
patch-carries-orchestra       win  its orchestra leaves its marker with a Unix command (system_i "touch"), and Rack.exe under Wine hangs on quitting after playing it
paths                         1    it tests Windows' file names outside ASCII (the ANSI code page); Linux names are bytes
paths                         2    it tests Windows' file names outside ASCII (the ANSI code page); Linux names are bytes
samples                       1    it compares the Windows host's samples with the Linux Rack 2 host's
samples                       2    it compares the Windows host's samples with the Linux Rack 2 host's
make-install/play             1    Rack v1's -h ignores the patch it is given
sample-rate/headless          1    Rack v1's -h ignores the patch, and its kit has no probe
sdk-switch                    2    it builds one checkout against both SDKs, in the Rack v1 stage's cache
sdk-switch                    win  it builds one checkout against both Linux SDKs, in the Rack v1 stage's cache
reload/moved-jack             1    the Rack v1 run's good edit leaves the jacks where they are
status-band/dimmed            1    Rack v1 has no room brightness to dim
system-csound                 win  it hides and maps Debian's Linux Csound; the Windows plugin.dll's imports are checked by make-install
polyphony/window              win  the counter is a second module type (run --also), which the Windows kit cannot install: the patch plays headless
polyphony/headless            1    Rack v1's -h ignores the patch it is given
polyphony/headless            2    the window run plays the patch with its counter (run --also) and saves it; Rack 2 for Linux writes no autosave headless
example-patches/window        win  each patch needs its example as a module type of its own (run --also): the patches play headless
example-patches/headless      1    Rack v1's -h ignores the patch it is given
example-patches/headless      2    the window run opens each patch with its example (run --also) and saves it
"

host="${OSTREL_RACK_HOST:-1}"
# The host's row: hostField N gives its Nth column.
hostRow() { awk -v h="$1" '$1 == h' <<<"$hostTable"; }
hostField() { hostRow "$host" | awk -v n="$1" '{ print $n }'; }
hostNames() { awk 'NF { print $1 }' <<<"$hostTable"; }
[ -n "$(hostRow "$host")" ] || { echo "FAIL OSTREL_RACK_HOST=$host: no such host (the hosts: $(hostNames | paste -sd' ' -))"; exit 1; }
# can WHAT: whether the host's kit can do WHAT (the table's last columns).
can() { hostRow "$host" | awk -v w="$1" '{ for (i = 9; i <= NF; i++) if ($i == w) f = 1 } END { exit !f }'; }
# kitOf HOST, cacheOf HOST: the kit script and the cache folder of a host.
kitOf() { local row var; row="$(hostRow "$1")"; var="$(awk '{ print $3 }' <<<"$row")"
	echo "${!var:-$root/../shared/$(awk '{ print $2 }' <<<"$row")}"; }
cacheOf() { local row var; row="$(hostRow "$1")"; var="$(awk '{ print $4 }' <<<"$row")"
	echo "${!var:-${TMPDIR:-/tmp}/$(basename "$(awk '{ print $2 }' <<<"$row")" .sh)}"; }
# useCache DIR: the kit's runs from here on use the cache DIR.
useCache() { REAL_RACK_CACHE="$1"; export "$(hostField 4)=$1"; }
REAL_RACK="$(kitOf "$host")"
useCache "$(cacheOf "$host")"
P="$(hostField 5)" pluginsFolder="$(hostField 6)" major="$(hostField 7)" library="$(hostField 8)"
if [ "$host" = win ]; then
	# The Linux Rack 2 kit, which the tests that compare the two hosts run too,
	# with a cache inside this one: the Rack 2 stage may run its own at the
	# same time.
	linuxKit="$(kitOf 2)"
	export REAL_RACK2_CACHE="$REAL_RACK_CACHE/linux-rack2"
fi

# whyNot NAME: the reason NAME (a test, or test/part) does not run in this
# host; nothing when it does.
whyNot() { awk -v n="$1" -v h="$host" '$1 == n && $2 == h { $1 = $2 = ""; sub(/^ +/, ""); print; exit }' <<<"$notHere"; }
# runsHere PART: whether this test's PART runs in this host; prints why not.
testName="$(basename "$0" .sh)" testName="${testName#test-}"
runsHere() {
	local why; why="$(whyNot "$testName/$1")"
	[ -z "$why" ] && return 0
	echo "not here: $1 in $P: $why"
	return 1
}
# A test run by itself in a host that the table leaves it out of says why.
case "$(basename "$0")" in test-*.sh)
	why="$(whyNot "$testName")"
	[ -z "$why" ] || { echo "not run in $P: $why"; exit 0; } ;;
esac

# The kits build a copy of the checkout, away from ../shared: its `make dep`
# finds the dependencies' sources and the finished builds through these.
export DEP_SOURCES="${DEP_SOURCES:-$root/../shared/dep-sources}"
export OSTREL_DEP_CACHE="${OSTREL_DEP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrelrack-dep}"
# The reports of the tests' runs, beside the script's own run folders.
reports="$REAL_RACK_CACHE/realhost"
mkdir -p "$reports"
# The project's command-line tool, from the normal build.
tool="${OSTREL_TOOL:-${OSTREL_BUILD_DIR:-$root/build-cmake}/tools/ostrelrack}"
# The plug-in that the kit's check built, and the SDK it built it with.
built="$REAL_RACK_CACHE/plugin-src" sdk="$REAL_RACK_CACHE/Rack"

failures=0
ok() { echo "ok $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
finish() { [ "$failures" -eq 0 ]; exit $?; }
# needsTool, needsBuild: stop the test with one FAIL line when the tool, or
# the kit's build of the plug-in, is missing.
needsTool() { [ -x "$tool" ] || { fail "no $tool: build the project first (scripts/build.sh, or set OSTREL_BUILD_DIR)"; finish; }; }
needsBuild() { [ -f "$built/dist/OstrelRack/$library" ] ||
	{ fail "no plug-in built in $built: run $(basename "$REAL_RACK") check first (run.sh does)"; finish; }; }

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
# The patch as run NAME saved it with Ctrl+S, and as Rack saved it on quitting,
# as JSON.
savedPatch() { if [ "$major" = 1 ]; then echo "$(rundir "$1")/patch.vcv"; else echo "$(rundir "$1")/patch.saved.json"; fi; }
autosavedPatch() { if [ "$major" = 1 ]; then echo "$(rundir "$1")/user/autosave-v1.vcv"; else echo "$(rundir "$1")/autosave.json"; fi; }
# patchShape FILE [data]: what of a patch must survive a save and a load: the
# modules where they were, their parameters (all of them once saved), with
# "data" their own data too, and every cable with its ends and colour.
patchShape() {
	jq -cS --arg data "${2:-}" '{modules: ([.modules[] | {id, plugin, model, pos, data: (if $data == "data" then .data else null end),
		params: ([(.params // [])[] | {id, value}] | sort_by(.id))}] | sort_by(.id)),
		cables: ([.cables[] | {id, outputModuleId, outputId, inputModuleId, inputId, color}] | sort_by(.id))}' "$1" 2>/dev/null
}
# A patch's cables, each as OUT-MODULE:OUT>IN-MODULE:INcolour.
cablesOf() { jq -c '[.cables[] | "\(.outputModuleId):\(.outputId)>\(.inputModuleId):\(.inputId)\(.color)"]' "$1" 2>/dev/null; }

# loadedIn LOG SLUG: Rack's log says it loaded the plug-in SLUG, and no warn
# or fatal line names it.
loadedIn() {
	if [ "$major" = 1 ]; then grep -q "Loaded plugin $2 v" "$1"; else grep -q "\] Loaded $2 2\." "$1"; fi &&
		! grep -E '^\[[0-9.]+ (warn|fatal) ' "$1" | grep -q -- "$2"
}
# A run that must have loaded the plug-in, not crashed and quit when asked;
# prints one FAIL line naming the report when it did not. NAME is the run's.
ranCleanly() {
	local what="$1"
	[ -n "$(field load)" ] || { fail "$what: the run did not complete: $(tail -1 "$report") (see $report)"; return 1; }
	[ "$(field load)" = ok ] || { fail "$what: the plug-in did not load: $(field load-detail) (see $report)"; return 1; }
	ranToTheEnd "$what"
}
# The same for a run whose module reloads its .csd: the reload's own warnings
# name the plug-in's folder, which the kit counts against a clean load, so only
# they may be there.
ranReloading() {
	local what="$1" detail; detail="$(field load-detail)"
	if [ "$(field load)" != ok ] && ! [[ "$(field load)" = fail && ( "$detail" == *"Reload failed"* || "$detail" == *"Reload refused"* ) ]]; then
		fail "$what: the plug-in did not load: $detail (see $report)"
		return 1
	fi
	ranToTheEnd "$what"
}
ranToTheEnd() {
	[ "$(field crash)" = none ] || { fail "$1: Rack crashed with $(field crash) (stack trace in $(field log))"; return 1; }
	[ "$(field quit)" = ok ] && [ "$(field window)" = ok ] || { fail "$1: Rack did not run to the end (quit $(field quit), window $(field window); see $report)"; return 1; }
}
# noDialog WHAT: the run opened no dialog (in a host whose kit reports them).
noDialog() { can dialogs || return 0; [ "$(field dialog)" = none ] && ok "$1: Rack opened no dialog" || fail "$1: Rack opened a dialog: $(field dialog)"; }

# The form line's colour of a .csd as R,G,B (what the panel is found by).
formColour() { grep -m1 -E '^form ' "$1" | grep -oE 'colour\([0-9]+, *[0-9]+, *[0-9]+' | grep -oE '[0-9]+, *[0-9]+, *[0-9]+' | tr -d ' '; }
# The form line's width in panel pixels.
formWidth() { grep -m1 -E '^form ' "$1" | sed -n 's/.*size(\([0-9]*\),.*/\1/p'; }
# Whether SHARE (of a panel's pixels in its form colour) shows a panel with
# its widgets drawn over the colour.
formShare() { awk -v s="$1" 'BEGIN { exit !(s > 0.3 && s < 0.97) }'; }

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
# The largest channel difference between two R,G,B colours.
apart() { awk -F, -v a="$1" -v b="$2" 'BEGIN { split(a, x, ","); split(b, y, ","); m = 0
	for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > m) m = d }; print m }'; }

# The panel pixels of a .csd's lamps with their halos (which reach 1.5 sizes
# beyond them), as panel-diff.py's --mask options: lamps animate, so pictures
# of a panel are compared without.
lampMasks() { sed -n 's/^light .*bounds(\([0-9.]*\), *\([0-9.]*\), *\([0-9.]*\), *\([0-9.]*\)).*/\1 \2 \3 \4/p' "$1" |
	awk '{ printf "--mask=%g,%g,%g,%g\n", $1 - 1.5 * $3, $2 - 1.5 * $4, 4 * $3, 4 * $4 }'; }

# offline: every request Rack makes goes to a closed port on loopback.
offline() { export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9; }

# userFolder DIR [SLUG:CSD]...: a fresh user folder DIR/user holding the kit's
# build of the plug-in and, for each SLUG:CSD, a copy of it as a plug-in of
# that name playing CSD (as the kits' --also lays them out), with settings
# that keep Rack off the network at 44100 Hz.
userFolder() {
	local dir="$1" dist="$built/dist/OstrelRack" extra slug plugins="$1/user/$pluginsFolder"; shift
	rm -rf "$dir"; mkdir -p "$plugins"
	cp -r "$dist" "$plugins/"
	for extra in "$@"; do
		slug="${extra%%:*}"
		cp -r "$dist" "$plugins/$slug"
		rm "$plugins/$slug/OstrelRack.csd"
		cp "${extra#*:}" "$plugins/$slug/$slug.csd"
		jq --arg s "$slug" '.slug = $s | .name = $s | .modules[0].slug = $s | .modules[0].name = $s' "$dist/plugin.json" \
			>"$plugins/$slug/plugin.json"
	done
	hostSettings "$dir/user/settings.json"
}
hostSettings() {
	echo '{"token": "", "autoCheckUpdates": false, "showTipsOnLaunch": false, "sampleRate": 44100.0, "threadCount": 1}' >"$1"
}
# Modules side by side, one per slug, in a patch Rack 2 opens (plain JSON).
sideBySide() { printf '%s\n' "$@" | jq -R . | jq -s '{version: "2.4.1", cables: [],
	modules: [to_entries[] | {id: (.key + 1), plugin: .value, version: "2.0.0", model: .value, pos: [(.key * 21), 0]}]}'; }

# headless DIR PATCH SECONDS: Rack -h as the kit runs it (no display, no
# network, no sound drivers; under Wine its prefix and nothing on Wine's PATH)
# with the user folder DIR/user, playing PATCH for SECONDS (Rack v1 ignores the
# patch); Rack's output goes to DIR/stdout.txt and its log, with CR line ends
# removed, to DIR/log.txt. Returns Rack's exit code (137 when it was killed for
# not ending).
# A path of this machine as the host names it: under Wine, Z: is the root.
winPath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
hostPath() { if [ "$host" = win ]; then winPath "$1"; else echo "$1"; fi; }
headless() {
	local dir="$1" patch="$2" seconds="$3" status
	(
		offline
		unset DISPLAY WINEPATH
		case "$host" in
		1) timeout -k 5 40 "$sdk/Rack" -h -s "$sdk" -u "$dir/user" </dev/null ;;
		2) (sleep "$seconds"; echo) | LD_LIBRARY_PATH="$sdk" LIBGL_ALWAYS_SOFTWARE=1 timeout -s KILL $((seconds + 60)) \
			"$sdk/Rack" -h -s "$sdk" -u "$dir/user" "$patch" ;;
		win)
			export WINEPREFIX="$REAL_RACK_CACHE/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d;winepulse.drv=d"
			(sleep "$seconds"; echo) | timeout -s KILL $((seconds + 60)) wine "$sdk/Rack.exe" -h -s "$(winPath "$sdk")" \
				-u "$(winPath "$dir/user")" "$(winPath "$patch")"
			status=$?
			wineserver -k >/dev/null 2>&1
			exit $status ;;
		esac
	) >"$dir/stdout.txt" 2>&1
	status=$?
	tr -d '\r' <"$dir/user/log.txt" >"$dir/log.txt" 2>/dev/null
	return $status
}

# The Windows host (OSTREL_RACK_HOST=win) beside the Linux Rack 2 host.
#
# sameLinuxPlugin: makes the Linux Rack 2 kit's plug-in the build of the same
# copy of the checkout that the Windows kit built (built again when the two
# copies' sources differ), so that the two hosts run the same code.
sameLinuxPlugin() {
	local lin="$REAL_RACK2_CACHE/plugin-src" part
	for part in src res Makefile plugin.json OstrelRack.csd dep/build.sh dep/patches; do
		diff -rq "$built/$part" "$lin/$part" >/dev/null 2>&1 && continue
		bash "$linuxKit" plugin "$built" >"$reports/linux-plugin.txt" 2>&1 ||
			{ fail "the Linux Rack 2 plug-in did not build from $built (see $reports/linux-plugin.txt)"; return 1; }
		break
	done
	[ -f "$lin/dist/OstrelRack/plugin.so" ] || { fail "no Linux Rack 2 plug-in in $lin"; return 1; }
}
