#!/usr/bin/env bash
# `make install` against the host's real SDK, into a user folder where Rack has
# never run: the host's package (OstrelRack-1.x-lin.zip into plugins-v1,
# OstrelRack-2.x-lin-x64.vcvplugin into plugins-lin-x64, or
# OstrelRack-2.x-win-x64.vcvplugin into plugins-win-x64) lands in the user
# folder's plug-in folder, with the plug-in's library and no Csound or
# libsndfile library of its own. Rack unpacks it and loads the plug-in at its
# next start (Rack -h, no window), its default instrument beside it, and in a
# Rack 2 host plays that instrument. The library links no Csound or libsndfile
# library; on Windows every DLL it imports is beside Rack.exe or one of
# Windows' own, with no csound64.dll beside Rack.exe and nothing on Wine's
# PATH. Works on a copy of the plug-in source that the kit's check built.
set -u
. "$(dirname "$0")/lib.sh"
needsBuild
work="$REAL_RACK_CACHE/make-install" user="$REAL_RACK_CACHE/make-install/user"
rm -rf "$work"; mkdir -p "$work"
cp -r "$built" "$work/src"
cp "$root/Makefile" "$work/src/Makefile"
if [ "$host" = win ]; then
	mapfile -t vars < <(bash "$REAL_RACK" vars)
	export PATH="$REAL_RACK_CACHE/mingw/bin:$PATH"; unset CROSS_COMPILE
	package="$user/$pluginsFolder/OstrelRack-2.*-win-x64.vcvplugin"
else
	vars=(RACK_DIR="$sdk")
	package="$user/$pluginsFolder/OstrelRack-2.*-lin-x64.vcvplugin"
	[ "$major" = 1 ] && package="$user/$pluginsFolder/OstrelRack-*.zip"
fi
if ( cd "$work/src" && make "${vars[@]}" RACK_USER_DIR="$user" install ) >"$reports/make-install.txt" 2>&1 &&
	package="$(ls $package 2>/dev/null)" && [ -n "$package" ]; then
	ok "make install puts $(basename "$package") into a new user folder's $pluginsFolder"
else
	fail "make install did not put $(basename "$package") into $user/$pluginsFolder: $(tail -1 "$reports/make-install.txt") (see $reports/make-install.txt)"
	finish
fi
if [ "$major" = 1 ]; then inPackage="$(unzip -Z1 "$package" 2>/dev/null)"; else inPackage="$(zstd -dcq "$package" | tar -t 2>/dev/null)"; fi
if grep -qx "OstrelRack/$library" <<<"$inPackage" && ! grep -qiE '(csound|sndfile)[^/]*\.(dll|so)' <<<"$inPackage"; then
	ok "the package holds $library and no Csound or libsndfile library"
else
	fail "the package holds: $(paste -sd' ' - <<<"$inPackage")"
fi

[ "$host" != win ] || [ ! -e "$sdk/csound64.dll" ] || fail "a csound64.dll beside Rack.exe would hide a plug-in that needs one"
hostSettings "$user/settings.json"
sideBySide OstrelRack >"$work/patch.vcv"
headless "$work" "$work/patch.vcv" 3
status=$?
unpacked="$user/$pluginsFolder/OstrelRack"
if [ "$status" -eq 0 ] && loadedIn "$work/log.txt" OstrelRack && [ -f "$unpacked/OstrelRack.csd" ] &&
	[ -f "$unpacked/$library" ] && ! grep -q 'Fatal signal' "$work/log.txt"; then
	ok "Rack unpacks the installed package at its start and loads the plug-in, its default instrument beside it"
else
	fail "Rack did not unpack and load the installed plug-in: exit $status (see $work/log.txt)"
	finish
fi
if runsHere play; then
	if grep -aq 'sr = 44100.0' "$work/stdout.txt" && ! grep -aq 'could not compile' "$work/stdout.txt"; then
		ok "the installed plug-in plays its default instrument$([ "$host" = win ] && echo " with nothing on Wine's PATH")"
	else
		fail "the installed plug-in did not play (see $work/stdout.txt)"
	fi
fi

# The libraries the plug-in's library needs: none of Csound or libsndfile, and
# on Windows each beside Rack.exe or one of Windows' own.
if [ "$host" = win ]; then
	imports="$(x86_64-w64-mingw32-objdump -p "$unpacked/$library" | sed -n 's/^\tDLL Name: //p')"
else
	imports="$(objdump -p "$unpacked/$library" | awk '$1 == "NEEDED" { print $2 }')"
fi
unknown=""
if [ "$host" = win ]; then
	system32="$REAL_RACK_CACHE/wine/drive_c/windows/system32"
	for dll in $imports; do
		ls "$sdk" "$system32" 2>/dev/null | grep -qix -- "$dll" || unknown="$unknown $dll"
	done
fi
if [ -n "$imports" ] && ! grep -qi 'csound\|sndfile' <<<"$imports" && [ -z "$unknown" ]; then
	ok "$library links no Csound or libsndfile library, only $(paste -sd' ' - <<<"$imports")"
else
	fail "$library links $(paste -sd' ' - <<<"$imports")${unknown:+; neither beside Rack.exe nor in system32:$unknown}"
fi
finish
