#!/usr/bin/env bash
# One checkout built against both SDKs in turn. After the Rack v1 build, `make
# dist` against the Rack 2 SDK compiles every object again, and its package's
# plugin.so links libRack.so (it once packaged the v1 library, which Rack 2
# refused at load: "undefined symbol: ...PortWidget8onButton..."); then back
# again for Rack v1. A Rack v1 library with Rack 2's manifest is refused by
# `make install` and by `ostrelrack bundle`, each naming the make command that
# builds it again, and that command installs a Rack 2 library. `make clean`
# removes the SDK's objects and leaves the tools' CMake build where
# scripts/build.sh makes it by default.
#
# Works on a copy of the plug-in source that real-rack.sh check built (its v1
# build), with the Rack 2 kit's SDK (REAL_RACK2, REAL_RACK2_CACHE), which it
# builds first when it is not built yet.
set -u
. "$(dirname "$0")/lib.sh"
sdk1="$sdk" kit2="$(kitOf 2)" cache2="$(cacheOf 2)"
sdk2="$cache2/Rack"
[ -f "$built/plugin.so" ] && [ -f "$sdk1/plugin.mk" ] || { fail "no SDK build in $built: run real-rack.sh check first"; finish; }
needsTool
if ! REAL_RACK2_CACHE="$cache2" bash "$kit2" build >"$reports/sdk-switch-rack2-build.txt" 2>&1 || [ ! -f "$sdk2/libRack.so" ]; then
	fail "the Rack 2 SDK did not build in $cache2 (see $reports/sdk-switch-rack2-build.txt)"; finish
fi
work="$REAL_RACK_CACHE/sdk-switch"
rm -rf "$work"; mkdir -p "$work"
cp -r "$built" "$work/src"
cp "$root/Makefile" "$work/src/Makefile"
src="$work/src" log="$reports/sdk-switch-make.txt"
: >"$log"
# make ARGUMENTS: in the copy; its output goes to make.txt (the last run's, which the checks read) and the log.
make() { ( cd "$src" && command make -j "$(nproc)" "$@" ) >"$work/make.txt" 2>&1; local status=$?; cat "$work/make.txt" >>"$log"; return $status; }
linksRack() { objdump -p "$1" | grep -Eq '^[[:space:]]*NEEDED[[:space:]]+libRack\.so$'; }
package() { ls "$src"/dist/OstrelRack-"$1".*-"$2" 2>/dev/null | head -1; }

linksRack "$src/plugin.so" && { fail "real-rack.sh check's v1 plugin.so links libRack.so (see $built)"; finish; }
if ! make RACK_DIR="$sdk2" dist; then
	fail "make dist against the Rack 2 SDK after the v1 build failed (see $log)"; finish
fi
rack2="$(package 2 lin-x64.vcvplugin)"
mkdir -p "$work/rack2-package"
if [ -n "$rack2" ] && zstd -dcq "$rack2" | tar -x -C "$work/rack2-package" && linksRack "$work/rack2-package/OstrelRack/plugin.so"; then
	ok "after a v1 build, make dist against the Rack 2 SDK packages a plugin.so that links libRack.so"
else
	fail "the Rack 2 package ${rack2:-(none in $src/dist)} holds no plugin.so that links libRack.so (see $log)"
fi
if make RACK_DIR="$sdk1" dist && rack1="$(package 1 lin.zip)" && [ -n "$rack1" ] &&
	unzip -p "$rack1" OstrelRack/plugin.so >"$work/rack1-plugin.so" && ! linksRack "$work/rack1-plugin.so"; then
	ok "then make dist against the v1 SDK packages a plugin.so that does not link libRack.so"
else
	fail "after the Rack 2 build, the v1 package holds no v1 plugin.so (see $log)"
fi

# The v1 library with Rack 2's manifest, as the Rack 2 build once left it.
user="$work/user"
rebuild2="make RACK_DIR=<path to the Rack 2 SDK> clean && make RACK_DIR=<path to the Rack 2 SDK>"
if make RACK_DIR="$sdk1" RACK_MAJOR=2 RACK_USER_DIR="$user" install; then
	fail "make install installed a v1 plugin.so with Rack 2's manifest (see $log)"
elif grep -qF "dist/OstrelRack/plugin.so is built for Rack v1 (it does not link libRack), but its plugin.json's version 2.0.0 is for Rack 2" "$work/make.txt" &&
	grep -qF "$rebuild2 install" "$work/make.txt" && [ -z "$(find "$user" -type f 2>/dev/null)" ]; then
	ok "make install refuses a v1 plugin.so with Rack 2's manifest, installs nothing and names the make command"
else
	fail "make install refused it without the message, or left a package in $user: $(tail -3 "$work/make.txt")"
fi
mkdir -p "$work/plugins"
"$tool" bundle "$root/examples/02-filter.csd" --name Mismatched --dest "$work/plugins" --from "$src/dist/OstrelRack" \
	>"$reports/sdk-switch-bundle.txt" 2>&1
status=$?
if [ "$status" -eq 1 ] && [ -z "$(ls -A "$work/plugins")" ] &&
	grep -qF "$src/dist/OstrelRack/plugin.so is built for Rack v1 (it does not link libRack.so), but its plugin.json's version 2.0.0 is for Rack 2" "$reports/sdk-switch-bundle.txt" &&
	grep -qF "\`$rebuild2 dist\`" "$reports/sdk-switch-bundle.txt"; then
	ok "ostrelrack bundle refuses that folder, makes nothing and names the make command"
else
	fail "ostrelrack bundle of a v1 plugin.so with Rack 2's manifest: status $status (see $reports/sdk-switch-bundle.txt)"
fi
if make RACK_DIR="$sdk2" clean && make RACK_DIR="$sdk2" RACK_USER_DIR="$user" install &&
	installed="$(ls "$user"/plugins-lin-x64/OstrelRack-2.*-lin-x64.vcvplugin 2>/dev/null)" && [ -n "$installed" ] &&
	mkdir -p "$work/installed" && zstd -dcq "$installed" | tar -x -C "$work/installed" && linksRack "$work/installed/OstrelRack/plugin.so"; then
	ok "the command it names installs a Rack 2 package whose plugin.so links libRack.so"
else
	fail "make clean and make install against the Rack 2 SDK did not install a Rack 2 plugin.so (see $log)"
fi

# make clean and the tools: scripts/build.sh's CMake, here a stand-in that only makes the folder it is told to build
# into, with the tool in it, and no Debian packages to install.
mkdir -p "$work/bin"
cat >"$work/bin/cmake" <<'EOF'
#!/bin/sh
while [ $# -gt 0 ]; do [ "$1" = -B ] && mkdir -p "$2/tools" && echo "the tools' build" >"$2/tools/ostrelrack"; shift; done
EOF
chmod +x "$work/bin/cmake"
echo : >"$src/scripts/install-deps.sh"
( cd "$src" && env -u OSTREL_BUILD_DIR PATH="$work/bin:$PATH" bash scripts/build.sh ) >>"$log" 2>&1
tools="$(cd "$src" && find . -path ./dep -prune -o -path '*/tools/ostrelrack' -print)"
if [ -z "$tools" ]; then
	fail "scripts/build.sh made no tools/ostrelrack in $src (see $log)"
elif make RACK_DIR="$sdk1" dist && [ -d "$src/build" ] && make RACK_DIR="$sdk1" clean &&
	[ ! -e "$src/build" ] && [ -f "$src/$tools" ]; then
	ok "make clean removes the SDK's objects in build/ and keeps the tools' build ($tools)"
else
	fail "make clean: the SDK's build/ $([ -e "$src/build" ] && echo stays || echo is gone), the tools' build ($tools) $([ -f "$src/$tools" ] && echo stays || echo is gone) (see $log)"
fi
finish
