#!/usr/bin/env bash
# Compiles the plug-in's sources against the real Rack 2 SDK's headers, for
# Linux and for Windows (MinGW), without linking or running anything: `make
# headers` in the checkout, warnings as errors. The SDKs are the real-host
# kits' (../shared/real-rack2, ../shared/real-rack2-win, or REAL_RACK2 and
# REAL_RACK2_WIN, with their caches REAL_RACK2_CACHE and REAL_RACK2_WIN_CACHE);
# a kit whose SDK is not built yet builds it first, once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
linuxKit="${REAL_RACK2:-$root/../shared/real-rack2/real-rack2.sh}"
windowsKit="${REAL_RACK2_WIN:-$root/../shared/real-rack2-win/real-rack2-win.sh}"
export REAL_RACK2_CACHE="${REAL_RACK2_CACHE:-${TMPDIR:-/tmp}/real-rack2}"
export REAL_RACK2_WIN_CACHE="${REAL_RACK2_WIN_CACHE:-${TMPDIR:-/tmp}/real-rack2-win}"
# The dependencies' sources and finished builds, as the real-host stages find them.
export DEP_SOURCES="${DEP_SOURCES:-$root/../shared/dep-sources}"
export OSTREL_DEP_CACHE="${OSTREL_DEP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrelrack-dep}"

# The kit's SDK, built when its cache has none (the kit's build says so and
# does nothing when the cache holds the build of its inputs).
sdkOf() {
	local kit="$1" cache="$2"
	if [ ! -f "$cache/Rack/plugin.mk" ]; then
		echo "building $(basename "$kit" .sh)'s SDK into $cache first (log: $cache/sdk-build.log)"
		mkdir -p "$cache"
		bash "$kit" build >"$cache/sdk-build.log" 2>&1 || { tail -5 "$cache/sdk-build.log"; return 1; }
	fi
}

status=0
check() {
	local name="$1"; shift
	local t0=$SECONDS
	if make -s -C "$root" -j "$(nproc)" "$@" headers; then
		echo "ok src/ compiles against the $name SDK's headers ($((SECONDS - t0)) s)"
	else
		echo "FAIL src/ does not compile against the $name SDK's headers"
		status=1
	fi
}

[ -f "$linuxKit" ] || { echo "FAIL no such file $linuxKit (set REAL_RACK2 to the Rack 2 kit)"; exit 1; }
[ -f "$windowsKit" ] || { echo "FAIL no such file $windowsKit (set REAL_RACK2_WIN to the Windows kit)"; exit 1; }
sdkOf "$linuxKit" "$REAL_RACK2_CACHE"
check "Rack 2 (Linux)" RACK_DIR="$REAL_RACK2_CACHE/Rack"
sdkOf "$windowsKit" "$REAL_RACK2_WIN_CACHE"
# The kit prints the make variables of a MinGW build against its SDK, one a line.
mapfile -t windowsVars < <(bash "$windowsKit" vars)
check "Rack 2 (Windows)" "${windowsVars[@]}"
exit "$status"
