#!/usr/bin/env bash
# The plug-in carries its own Csound and libsndfile: a system Csound beside it
# changes nothing, and none is needed.
# - With Debian's Csound and its full opcode libraries installed, and
#   OPCODE6DIR64 naming them, the module plays and the host maps neither
#   Debian's libcsound64 nor any of its opcode libraries.
# - With Debian's Csound hidden from the host (a mount namespace in which its
#   library is an empty file and its opcode folder an empty folder), the
#   module plays the same.
# - Rack 2 links the system's libsndfile itself; the module still reads a
#   sound file through its own copy, whose symbols plugin.so does not export.
# - An orchestra using an opcode the build leaves out gets a status line that
#   names it.
set -u
. "$(dirname "$0")/lib.sh"

bash "$root/scripts/install-deps.sh" --system-csound >"$reports/system-csound-apt.log" 2>&1 \
	|| { fail "Debian's Csound could not be installed (see $reports/system-csound-apt.log)"; finish; }
systemLib="$(dpkg -L libcsound64-6.0 | grep -m1 '/libcsound64\.so\.6\.0$')"
opcodeDir="$(dpkg -L libcsound64-6.0 | grep -m1 '/csound/plugins64-6\.0$')"
[ -f "$systemLib" ] && [ -d "$opcodeDir" ] || { fail "Debian's libcsound64 or its opcode folder is not where dpkg says"; finish; }

# The sound file: 4410 frames of a ramp, written here so that its samples are known.
wav="$reports/ramp.wav"
rampWav "$wav"
csd="$reports/reads-a-sound-file.csd"
sed "s#@WAV@#$wav#" "$fixtures/reads-a-sound-file.csd" >"$csd"
expected="sound file: 4410 frames, sample 1 = $(python3 -c 'print("%.4f" % (7 / 32768))'), sample 2 = $(python3 -c 'print("%.4f" % (14 / 32768))')"

# mapsOf NAME OUT: while the run NAME goes on, keeps copying its Rack process's
# memory map into OUT (the last copy is what the host had mapped at the end).
# The run's folder names this host's cache: another host's stage may run a
# run of the same name at the same time.
mapsOf() {
	local name="$1" out="$2" pid i
	rm -f "$out"
	for i in $(seq 120); do
		pid="$(pgrep -n -f "$(rundir "$name")/user" || true)"
		[ -n "$pid" ] && cat "/proc/$pid/maps" >"$out.new" 2>/dev/null && [ -s "$out.new" ] && mv -f "$out.new" "$out"
		sleep 0.25
	done
}

# played NAME WHAT: the run NAME loaded, read the sound file and played.
played() {
	local what="$2" stdout
	ranCleanly "$what" || return 1
	stdout="$(field stdout)"
	if grep -aqF "$expected" "$stdout"; then
		ok "$what: the module reads the sound file through its own libsndfile ($expected)"
	else
		fail "$what: no \"$expected\" in the host's output (see $stdout)"
	fi
	if grep -aqE "Status: |could not compile|error:" "$stdout"; then
		fail "$what: the module reported a problem (see $stdout)"
	fi
}

# noSystemCsound MAPS WHAT: the host mapped no Csound but its own.
noSystemCsound() {
	local maps="$1" what="$2"
	[ -s "$maps" ] || { fail "$what: the host's memory map could not be read"; return; }
	if grep -qE 'libcsound|/csound/plugins64' "$maps"; then
		fail "$what: the host mapped a system Csound: $(grep -oE '/[^ ]*(libcsound|csound/plugins64)[^ ]*' "$maps" | sort -u | head -3 | paste -sd' ')"
	else
		ok "$what: the host's memory map names no system Csound"
	fi
}

# 1. Debian's full Csound installed, and named by OPCODE6DIR64.
mapsOf system-csound "$reports/system-csound.maps" &
watcher=$!
OPCODE6DIR64="$opcodeDir" rack system-csound --patch module-only --csd "$csd" --seconds 4
wait "$watcher"
played system-csound "with Debian's Csound installed and OPCODE6DIR64 naming its opcodes"
noSystemCsound "$reports/system-csound.maps" "with Debian's Csound installed"
if [ "$major" = 2 ]; then
	if grep -q 'libsndfile\.so' "$reports/system-csound.maps"; then
		ok "Rack 2 has the system's libsndfile mapped beside the plug-in's own copy"
	else
		fail "Rack 2 did not map the system's libsndfile, so this run does not show the plug-in's copy winning (see $reports/system-csound.maps)"
	fi
fi

# 2. Debian's Csound hidden from the host.
empty="$(mktemp -d)"
mapsOf hidden-csound "$reports/hidden-csound.maps" &
watcher=$!
unshare -m --propagation private bash -c '
	mount --bind "$1" "$2" && mount --bind /dev/null "$3" || exit 97
	shift 3
	exec "$@"' hide "$empty" "$opcodeDir" "$systemLib" \
	bash "$REAL_RACK" run --name hidden-csound --patch module-only --csd "$csd" --seconds 4 >"$reports/hidden-csound.txt" 2>&1
status=$?
wait "$watcher"
rmdir "$empty"
report="$reports/hidden-csound.txt"
if [ "$status" -eq 97 ]; then
	fail "Debian's Csound could not be hidden (unshare -m and bind mounts need root)"
else
	played hidden-csound "with Debian's Csound hidden from the host"
	noSystemCsound "$reports/hidden-csound.maps" "with Debian's Csound hidden"
fi

# 3. An orchestra using an opcode this build leaves out is told so by name,
#    even with Debian's fluid opcodes installed and named by OPCODE6DIR64.
OPCODE6DIR64="$opcodeDir" rack left-out-opcode --patch module-only --csd "$root/tests/fixtures/engine/left_out_fluid.csd" --seconds 3
if ranCleanly "an orchestra using fluidEngine"; then
	if grep -aq 'Status: .*"fluidEngine" is not in this build of Csound' "$(field stdout)"; then
		ok "the status line names fluidEngine as not in this build of Csound"
	else
		fail "no status line naming fluidEngine as not in this build of Csound (see $(field stdout))"
	fi
fi

# 4. plugin.so exports none of Csound's or libsndfile's symbols.
so="$built/dist/$(jq -r .slug "$root/plugin.json")/plugin.so"
exported="$(nm -D --defined-only "$so" 2>/dev/null | awk '{print $3}' | grep -cE '^(csound|sf_|Csound)' || true)"
if [ -f "$so" ] && [ "$exported" -eq 0 ] && ! ldd "$so" | grep -qE 'csound|sndfile'; then
	ok "plugin.so exports no Csound or libsndfile symbol and links neither library"
else
	fail "plugin.so exports $exported Csound or libsndfile symbol(s), or links one of them (ldd $so)"
fi
finish
