#!/usr/bin/env bash
# Two different builds of the plug-in in one host, each bundled under a slug
# of its own (`ostrelrack bundle --from`): the SDK build, and a second build
# of the same copy of the checkout whose message queue and service thread are
# laid out otherwise (a padding member put first in each). Every copy has its
# own statics (hidden visibility, no STB_GNU_UNIQUE symbol): had the copies
# shared them, as they once did, one copy's code would use the other's
# objects, which with two layouts crashes at once. Run in both orders, the
# current build first and the other first (slugs and the patch's module order
# swapped): the engine at 96000 Hz, which Rack v1 switches to after making the
# modules at 44100 Hz (a rate change; Rack 2 makes them at 96000 Hz), then a
# save of each module's .csd while Rack runs (fixtures/two-builds-save.sh).
# Each module lights its lamp (fixtures/two-builds.csd: lit only at 96000 Hz),
# green after the save, and prints its name and rate; Rack quits cleanly.
# OSTREL_RACK_HOST picks the host, as for every real-host test (1, 2, win).
set -u
. "$(dirname "$0")/lib.sh"
tool="${OSTREL_TOOL:-${OSTREL_BUILD_DIR:-$root/build-cmake}/tools/ostrelrack}"
src="$REAL_RACK_CACHE/plugin-src"
current="$src/dist/OstrelRack"
libraryFile=plugin.so; [ "${OSTREL_RACK_HOST:-1}" = win ] && libraryFile=plugin.dll
[ -x "$tool" ] || { fail "no $tool: build the project first (scripts/build.sh)"; finish; }
[ -f "$current/$libraryFile" ] || { fail "no SDK build at $current: run the kit's plugin step (run.sh's check does)"; finish; }
work="$reports/two-builds"
mkdir -p "$work"

# otherBuild DIR: the kit's copy of the checkout, copied to DIR/src with a
# padding member put first in OstrelMessageQueue and ServiceThread, built
# against the same SDK into DIR/src/dist/OstrelRack. Built again only when the
# kit's copy changed.
otherBuild() {
	local dir="$1" stamp
	stamp="$(cd "$src" && cat Makefile plugin.json $(find src res -type f | sort) | sha256sum | cut -c1-16)"
	[ "$(cat "$dir/stamp" 2>/dev/null)" = "$stamp" ] && [ -f "$dir/src/dist/OstrelRack/$libraryFile" ] && return 0
	rm -rf "$dir"; mkdir -p "$dir/src"
	(cd "$src" && tar -c --exclude=./build --exclude=./dist --exclude=./plugin.so --exclude=./plugin.dll .) | tar -x -C "$dir/src"
	local file struct
	for file in module/MessageQueue.hpp:OstrelMessageQueue module/ServiceThread.cpp:ServiceThread; do
		struct="${file#*:}" file="$dir/src/src/${file%%:*}"
		grep -q "^struct $struct {\$" "$file" || { fail "the second build: no \"struct $struct {\" line in ${file#$dir/src/} to pad"; return 1; }
		sed -i "s/^struct $struct {\$/&\n\tchar otherLayout[4096] = {};/" "$file"
	done
	local vars=(RACK_DIR="$REAL_RACK_CACHE/Rack")
	[ "${OSTREL_RACK_HOST:-1}" = win ] && mapfile -t vars < <(bash "$REAL_RACK" vars)
	# As the Windows kit builds: its windres first on PATH, no CROSS_COMPILE.
	if ! (export PATH="$REAL_RACK_CACHE/mingw/bin:$PATH"; unset CROSS_COMPILE; cd "$dir/src" && make "${vars[@]}" -j6 dist) >"$dir/build.log" 2>&1 ||
		[ ! -f "$dir/src/dist/OstrelRack/$libraryFile" ]; then
		fail "the second build did not build (see $dir/build.log)"; return 1
	fi
	echo "$stamp" >"$dir/stamp"
}

# A cache folder beside the kit's that runs the kit's Rack, but puts the extra
# plug-in folders into each run's user folder after the kit laid it out,
# before Rack starts: the kit's run installs its own build (and copies of it)
# only. On Linux the cache's Rack is the kit's but for its executable, a
# script that copies them and becomes Rack; the Windows kit starts Rack.exe
# with the wine first on PATH, and SHADOW/bin holds one that does the same.
# withExtraPlugins SHADOW FOLDER...: lays out SHADOW so; run the kit with
# SHADOW/bin first on PATH.
withExtraPlugins() {
	local shadow="$1" entry launcher real; shift
	rm -rf "$shadow"; mkdir -p "$shadow/bin" "$shadow/logs" "$shadow/plugin-src/dist"
	if [ "${OSTREL_RACK_HOST:-1}" = win ]; then
		# The kit's Wine prefix (700 MB, made at its first run) is shared, not made again here.
		[ -f "$REAL_RACK_CACHE/wine/.real-rack2-win-ok" ] ||
			bash "$REAL_RACK" headless --seconds 1 --name two-builds-prefix >"$reports/two-builds-prefix.txt" 2>&1
		for entry in "$REAL_RACK_CACHE"/*; do
			case "$(basename "$entry")" in plugin-src|runs|shots|realhost|logs) ;; *) ln -s "$entry" "$shadow/";; esac
		done
		launcher="$shadow/bin/wine" real="$(command -v wine)"
	else
		mkdir "$shadow/Rack"
		for entry in "$REAL_RACK_CACHE/Rack"/* "$REAL_RACK_CACHE/Rack"/.[!.]*; do
			[ -e "$entry" ] && [ "$(basename "$entry")" != Rack ] && ln -s "$entry" "$shadow/Rack/"
		done
		launcher="$shadow/Rack/Rack" real="$REAL_RACK_CACHE/Rack/Rack"
	fi
	{
		echo '#!/bin/sh'
		# Wine runs more than Rack.exe for the kit; the user folder is a Z: path there.
		[ "${OSTREL_RACK_HOST:-1}" = win ] && printf 'case "$1" in *Rack.exe) ;; *) exec %q "$@";; esac\n' "$real"
		echo 'user=; previous=; for a in "$@"; do [ "$previous" = -u ] && user="$a"; previous="$a"; done'
		[ "${OSTREL_RACK_HOST:-1}" = win ] && echo 'user="$(printf %s "${user#Z:}" | tr "\\\\" /)"'
		for entry in "$@"; do printf 'cp -r %q "$user/%s/"\n' "$entry" "$pluginsFolder"; done
		printf 'exec %q "$@"\n' "$real"
	} >"$launcher"
	chmod +x "$launcher"
}

# bundleFolder CSD SLUG FROM DEST: the instrument as the plug-in folder
# DEST/SLUG of the SDK build FROM: `ostrelrack bundle`, which lays out a
# plugin.so; for the Windows build's plugin.dll, its layout made here (the
# build's files, the .csd as SLUG.csd, the manifest's slugs and names SLUG).
bundleFolder() {
	local csd="$1" slug="$2" from="$3" dest="$4"
	if [ "$libraryFile" = plugin.so ]; then
		"$tool" bundle "$csd" --name "$slug" --dest "$dest" --from "$from"
		return
	fi
	cp -r "$from" "$dest/$slug" && rm "$dest/$slug/OstrelRack.csd" && cp "$csd" "$dest/$slug/$slug.csd" &&
		jq --arg s "$slug" '.slug = $s | .name = $s | .modules[0].slug = $s | .modules[0].name = $s' "$from/plugin.json" >"$dest/$slug/plugin.json"
}

# Both builds have no symbol that the dynamic loader would bind to another
# copy's: no STB_GNU_UNIQUE, and only the host's entry points exported.
otherBuild "$work/other" || finish
other="$work/other/src/dist/OstrelRack"
if [ "$libraryFile" = plugin.so ]; then
	for build in "$current" "$other"; do
		unique="$(readelf --dyn-syms -W "$build/plugin.so" | grep -c UNIQUE)"
		[ "$unique" -eq 0 ] && ok "$build/plugin.so has no STB_GNU_UNIQUE symbol" ||
			fail "$build/plugin.so has $unique STB_GNU_UNIQUE symbol(s), which bind to another copy's: $(readelf --dyn-syms -W "$build/plugin.so" | grep UNIQUE | awk '{print $8}' | head -3 | paste -sd' ')"
	done
fi
cmp -s "$current/$libraryFile" "$other/$libraryFile" && fail "the second build's $libraryFile is the SDK build's: the padding made no difference"

# lampLit SHOT R,G,B(panel) R,G,B(lamp): whether the lamp of the panel of
# that form colour shows the lamp's colour, near enough (a lit lamp, full on).
lampLit() {
	local box bx by bw bh
	box="$(panelIn "$1" "$2" "$work/panel.png")" || { echo "no panel of colour $2"; return 1; }
	read -r bx by bw bh <<<"$box"
	local at; at="$(pixels at "$1" $((bx + 60)) $((by + 247)))"
	awk -F, -v want="$3" 'BEGIN { split(want, w, ",") } { for (i = 1; i <= 3; i++) { d = $i - w[i]; if (d < -40 || d > 40) exit 1 } }' <<<"$at"
	local lit=$?
	echo "$at"
	return $lit
}

amber=217,164,65 green=65,200,90
declare -A colour=([TwoBuildsA]=70,40,90 [TwoBuildsB]=40,80,60) from
for order in current-first other-first; do
	if [ "$order" = current-first ]; then from=([TwoBuildsA]="$current" [TwoBuildsB]="$other")
	else from=([TwoBuildsA]="$other" [TwoBuildsB]="$current"); fi
	shadow="$work/cache-$order"
	dest="$work/bundles-$order"
	rm -rf "$dest"; mkdir -p "$dest"
	bundled=1
	for slug in TwoBuildsA TwoBuildsB; do
		sed -e "s/@NAME@/$slug/g" -e "s/@COLOUR@/${colour[$slug]//,/, }/" "$fixtures/two-builds.csd" >"$work/$slug.csd"
		if ! bundleFolder "$work/$slug.csd" "$slug" "${from[$slug]}" "$dest" >"$work/bundle-$slug.txt" 2>&1; then
			fail "$order: the bundle of $slug failed: $(tail -1 "$work/bundle-$slug.txt") (see $work/bundle-$slug.txt)"; bundled=0
		fi
	done
	[ "$bundled" = 1 ] || continue
	withExtraPlugins "$shadow" "$dest/TwoBuildsB"
	cp -r "$dest/TwoBuildsA" "$shadow/plugin-src/dist/"
	cp "$dest/TwoBuildsA/plugin.json" "$shadow/plugin-src/plugin.json"
	(
		REAL_RACK_CACHE="$shadow" REAL_RACK2_CACHE="$shadow" REAL_RACK2_WIN_CACHE="$shadow" PATH="$shadow/bin:$PATH"
		export REAL_RACK_CACHE REAL_RACK2_CACHE REAL_RACK2_WIN_CACHE
		rack "two-builds-$order" --patch "$fixtures/two-builds.vcv" --sample-rate 96000 --seconds 4 \
			--interact "$fixtures/two-builds-save.sh"
	)
	report="$reports/two-builds-$order.txt"
	ranCleanly "$order" || continue
	ok "$order: both builds load, Rack runs to the end and quits cleanly (crash $(field crash), quit $(field quit))"
	[ "$(field patch-roundtrip)" = ok ] || fail "$order: the saved patch lost something: $(field patch-roundtrip) (see $report)"
	log="$(field log)" stdout="$(field stdout)"
	for slug in TwoBuildsA TwoBuildsB; do
		grep -qE "Loaded (plugin )?$slug v?[0-9]" "$log" || fail "$order: $slug did not load (see $log)"
		build=current; [ "${from[$slug]}" = "$other" ] && build=other
		first="$shadow/shots/two-builds-$order.png" saved="$shadow/shots/two-builds-$order.saved.png"
		if at="$(lampLit "$first" "${colour[$slug]}" "$amber")"; then
			ok "$order: $slug ($build build) plays at 96000 Hz: its lamp is lit ($at)"
		else
			fail "$order: $slug ($build build): its lamp shows $at, not lit $amber (see $first)"
		fi
		if at="$(lampLit "$saved" "${colour[$slug]}" "$green")"; then
			ok "$order: $slug ($build build) took up the saved .csd: its lamp is green ($at)"
		else
			fail "$order: $slug ($build build) after the save: its lamp shows $at, not the saved file's green $green (see $saved)"
		fi
		for line in "two builds: $slug plays at sr 96000" "two builds: $slug plays again at sr 96000"; do
			grep -aqF "$line" "$stdout" || fail "$order: no \"$line\" in $stdout"
		done
	done
done
finish
