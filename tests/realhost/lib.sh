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

# panelIn SHOT R,G,B OUT: crops the panel of that form colour out of a
# screenshot into OUT and prints "x y w h" (exits non-zero when there is none).
panelIn() { python3 "$(dirname "$REAL_RACK")/panel-crop.py" "$1" "$3" "$2"; }
pixels() { python3 "$here/pixels.py" "$@"; }
