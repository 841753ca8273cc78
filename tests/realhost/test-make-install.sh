#!/usr/bin/env bash
# `make install` against the real SDK, into a user folder where Rack has never
# run: the package lands in the user folder's plug-in folder, and Rack unpacks
# it and loads the plug-in at its next start (Rack -h: plug-ins load, no
# window). Works on a copy of the plug-in source that real-rack.sh check built.
set -u
. "$(dirname "$0")/lib.sh"
built="$REAL_RACK_CACHE/plugin-src"
rack="$REAL_RACK_CACHE/Rack"
[ -f "$built/plugin.so" ] && [ -x "$rack/Rack" ] || { fail "no SDK build in $built: run real-rack.sh check first"; finish; }
work="$REAL_RACK_CACHE/make-install"
rm -rf "$work"; mkdir -p "$work"
cp -r "$built" "$work/src"
cp "$root/Makefile" "$work/src/Makefile"
user="$work/user"
if ( cd "$work/src" && make RACK_DIR="$rack" RACK_USER_DIR="$user" install ) >"$reports/make-install.txt" 2>&1 &&
	ls "$user"/plugins-v1/OstrelRack-*.zip >/dev/null 2>&1; then
	ok "make install puts the package into a new user folder's plugins-v1"
else
	fail "make install did not put a package into $user/plugins-v1: $(tail -1 "$reports/make-install.txt") (see $reports/make-install.txt)"
	finish
fi
# No network: every request goes to a closed port on loopback.
export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9
timeout -k 5 40 "$rack/Rack" -h -s "$rack" -u "$user" >"$reports/make-install-rack.txt" 2>&1 </dev/null
if grep -q "Loaded plugin OstrelRack v" "$user/log.txt" 2>/dev/null && [ -f "$user/plugins-v1/OstrelRack/OstrelRack.csd" ]; then
	ok "Rack unpacks the installed package and loads the plug-in, its default instrument beside it"
else
	fail "Rack did not load the installed plug-in (see $user/log.txt)"
fi
finish
