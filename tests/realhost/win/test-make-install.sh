#!/usr/bin/env bash
# The Windows package: `make install` against the Rack 2 SDK for Windows, into
# a user folder where Rack has never run, puts
# OstrelRack-2.x-win-x64.vcvplugin into its plugins-win-x64 folder, with no
# csound64.dll in it; Rack.exe unpacks it at its next start (headless, with
# nothing on Wine's PATH and no csound64.dll beside Rack.exe), loads the
# plug-in and plays its default instrument. The unpacked plugin.dll imports no
# Csound or libsndfile DLL: only DLLs beside Rack.exe and Windows' own. Works
# on a copy of the plug-in source that real-rack2-win.sh check built.
set -u
OSTREL_RACK_HOST=win
. "$(dirname "$0")/../lib.sh"
built="$REAL_RACK_CACHE/plugin-src" rackDir="$REAL_RACK_CACHE/Rack"
[ -f "$built/dist/OstrelRack/plugin.dll" ] && [ -f "$rackDir/Rack.exe" ] ||
	{ fail "no Windows SDK build in $built: run real-rack2-win.sh check first"; finish; }
work="$(rundir win-make-install)" user="$(rundir win-make-install)/user"
rm -rf "$work"; mkdir -p "$work"
cp -r "$built" "$work/src"
mapfile -t vars < <(bash "$REAL_RACK" vars)
if ( export PATH="$REAL_RACK_CACHE/mingw/bin:$PATH"; unset CROSS_COMPILE
	cd "$work/src" && make "${vars[@]}" RACK_USER_DIR="$user" install ) >"$reports/win-make-install.txt" 2>&1 &&
	package="$(ls "$user"/plugins-win-x64/OstrelRack-2.*-win-x64.vcvplugin 2>/dev/null)" && [ -n "$package" ]; then
	ok "make install puts a Windows package into a new user folder's plugins-win-x64"
else
	fail "make install did not put OstrelRack-2.*-win-x64.vcvplugin into $user/plugins-win-x64 (see $reports/win-make-install.txt)"
	finish
fi
inPackage="$(zstd -dcq "$package" | tar -t 2>/dev/null)"
if grep -q '^OstrelRack/plugin\.dll$' <<<"$inPackage" && ! grep -qi 'csound64\.dll\|sndfile.*\.dll' <<<"$inPackage"; then
	ok "the package holds plugin.dll and no Csound or libsndfile DLL"
else
	fail "the package holds: $(paste -sd' ' - <<<"$inPackage")"
fi

[ ! -e "$rackDir/csound64.dll" ] || fail "a csound64.dll beside Rack.exe would hide a plug-in that needs one"
winSettings "$user/settings.json"
sideBySide OstrelRack >"$work/patch.vcv"
winHeadless "$work" "$work/patch.vcv" 3
status=$?
unpacked="$user/plugins-win-x64/OstrelRack"
if [ "$status" -eq 0 ] && grep -q '\] Loaded OstrelRack 2\.' "$work/log.txt" && [ -f "$unpacked/OstrelRack.csd" ] &&
	[ -f "$unpacked/plugin.dll" ] && ! grep -q 'Fatal signal' "$work/log.txt"; then
	ok "Rack.exe unpacks the installed package at its start and loads the plug-in, its default instrument beside it"
else
	fail "Rack.exe did not unpack and load the installed plug-in: exit $status (see $work/log.txt)"
	finish
fi
if grep -aq 'sr = 44100.0' "$work/stdout.txt" && ! grep -aq 'could not compile' "$work/stdout.txt"; then
	ok "the installed plug-in plays its default instrument with nothing on Wine's PATH"
else
	fail "the installed plug-in did not play (see $work/stdout.txt)"
fi

# Each DLL plugin.dll imports is beside Rack.exe or one of Windows' own.
imports="$(x86_64-w64-mingw32-objdump -p "$unpacked/plugin.dll" | sed -n 's/^\tDLL Name: //p')"
system32="$REAL_RACK_CACHE/wine/drive_c/windows/system32"
unknown=""
for dll in $imports; do
	ls "$rackDir" "$system32" 2>/dev/null | grep -qix -- "$dll" || unknown="$unknown $dll"
done
if [ -n "$imports" ] && ! grep -qi 'csound\|sndfile' <<<"$imports" && [ -z "$unknown" ]; then
	ok "plugin.dll imports no Csound or libsndfile DLL, only $(paste -sd' ' - <<<"$imports")"
else
	fail "plugin.dll imports $(paste -sd' ' - <<<"$imports")${unknown:+; neither beside Rack.exe nor in system32:$unknown}"
fi
finish
