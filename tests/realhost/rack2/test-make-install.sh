#!/usr/bin/env bash
# Rack 2's package: `make install` against the Rack 2 SDK, into a user folder
# where Rack has never run, puts OstrelRack-2.x-lin-x64.vcvplugin into its
# plugins-lin-x64 folder, and Rack 2 unpacks it and loads the plug-in at its
# next start (Rack -h: plug-ins load, no window, no patch). Works on a copy of
# the plug-in source that real-rack2.sh check built.
set -u
OSTREL_RACK_HOST=2
. "$(dirname "$0")/../lib.sh"
built="$REAL_RACK_CACHE/plugin-src" sdk="$REAL_RACK_CACHE/Rack"
[ -f "$built/plugin.so" ] && [ -x "$sdk/Rack" ] || { fail "no Rack 2 SDK build in $built: run real-rack2.sh check first"; finish; }
work="$REAL_RACK_CACHE/make-install"
rm -rf "$work"; mkdir -p "$work"
cp -r "$built" "$work/src"
user="$work/user"
if ( cd "$work/src" && make RACK_DIR="$sdk" RACK_USER_DIR="$user" install ) >"$reports/rack2-make-install.txt" 2>&1 &&
	ls "$user"/plugins-lin-x64/OstrelRack-2.*-lin-x64.vcvplugin >/dev/null 2>&1; then
	ok "make install puts a Rack 2 package into a new user folder's plugins-lin-x64"
else
	fail "make install did not put OstrelRack-2.*-lin-x64.vcvplugin into $user/plugins-lin-x64 (see $reports/rack2-make-install.txt)"
	finish
fi
# No network: every request goes to a closed port on loopback.
export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9
# An empty patch: Rack's own template wants Fundamental's modules, which are not installed.
echo '{"version": "2.4.1", "modules": [], "cables": []}' >"$work/empty.vcv"
(sleep 3; echo) | LD_LIBRARY_PATH="$sdk" timeout -s KILL 60 "$sdk/Rack" -h -s "$sdk" -u "$user" "$work/empty.vcv" \
	>"$reports/rack2-make-install-rack.txt" 2>&1
if grep -q "\] Loaded OstrelRack 2\." "$user/log.txt" 2>/dev/null && [ -f "$user/plugins-lin-x64/OstrelRack/OstrelRack.csd" ]; then
	ok "Rack 2 unpacks the installed package and loads the plug-in, its default instrument beside it"
else
	fail "Rack 2 did not load the installed plug-in (see $user/log.txt)"
fi
finish
