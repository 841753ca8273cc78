#!/usr/bin/env bash
# Builds the plug-in's own dependencies from source, as static libraries with
# position-independent code: libsndfile 1.2.2 (no outside codecs), then
# Csound 6.18.1 with every opcode it has built in (dep/patches/). Installs
# their headers and archives into dep/TARGET/include and dep/TARGET/lib, where
# TARGET is the compiler's target (x86_64-linux-gnu, x86_64-w64-mingw32, ...),
# so that builds for two platforms in one checkout keep their own.
#
#   dep/build.sh          (what `make dep` runs)
#
# Sources: the tarballs in DEP_SOURCES when it is set, else in
# ../shared/dep-sources beside the checkout, else downloaded from upstream.
# Every tarball's sha256 is checked before it is unpacked.
#
# OSTREL_DEP_CACHE names a folder outside the checkout that keeps finished
# builds, one per key (the tarballs' hashes, the patches, this script, the
# compiler and the flags), so that a second checkout or a clean clone on the
# same machine copies the build instead of making it again.
#
# CC, CXX and OSTREL_DEP_FLAGS (by default Rack 2's dependency flags for the
# target, below) choose the compiler; CMAKE_TOOLCHAIN_FILE cross-compiles, and
# a CC for x86_64-w64-mingw32 takes dep/mingw-w64.cmake by default.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
jobs="${DEP_JOBS:-$(nproc 2>/dev/null || echo 2)}"
CC="${CC:-cc}"
CXX="${CXX:-c++}"
target="$("$CC" -dumpmachine)" || { echo "dep: $CC does not run" >&2; exit 1; }
# Rack's own dependency flags for the target: x64 and arm64, and macOS's
# oldest release (untested here: there is no macOS SDK on the build machines).
case "$target" in
	x86_64*) defaultFlags="-O3 -march=nehalem" ;;
	aarch64*|arm64*) defaultFlags="-O3 -march=armv8-a+fp+simd" ;;
	*) defaultFlags="-O3" ;;
esac
case "$target" in *apple*) defaultFlags="$defaultFlags -mmacosx-version-min=10.9" ;; esac
DEP_FLAGS="${OSTREL_DEP_FLAGS:-$defaultFlags}"
prefix="${DEP_PREFIX:-$here/$target}"
mkdir -p "$prefix"
windows=0
case "$target" in *mingw32*) windows=1; : "${CMAKE_TOOLCHAIN_FILE:=$here/mingw-w64.cmake}";; esac

csoundTar=csound-6.18.1-pruned.tar.xz
csoundSha=2bb371bc83b97647842ee370849baae0d0093a0bd1b9df2e2b1f3d82a890764b
csoundUrl=https://github.com/csound/csound/archive/refs/tags/6.18.1.tar.gz
# Upstream's own release file differs from the pruned copy; its hash is
# recorded here once it has been measured, and a download is refused until then.
csoundUrlSha="${CSOUND_UPSTREAM_SHA256:-}"
sndfileTar=libsndfile-1.2.2.tar.xz
sndfileSha=42f88a80c7ffcfd6ed41c4c0538e71f0cc6eb6fe772ab8adf60a19785e73dd0e
sndfileUrl=https://github.com/libsndfile/libsndfile/releases/download/1.2.2/libsndfile-1.2.2.tar.xz
sndfileUrlSha=3799ca9924d3125038880367bf1468e53a1b7e3686a934f098b7e1d286cdb80e

say() { echo "dep: $*" >&2; }
die() { say "$*"; exit 1; }
sha256() { sha256sum "$1" 2>/dev/null | cut -d' ' -f1 || shasum -a 256 "$1" | cut -d' ' -f1; }

# The local copy of a tarball: DEP_SOURCES, then ../shared/dep-sources.
localCopy() {
	local dir
	for dir in "${DEP_SOURCES:-}" "$root/../shared/dep-sources"; do
		[ -n "$dir" ] && [ -f "$dir/$1" ] && { echo "$dir/$1"; return 0; }
	done
	return 1
}

# Puts a checked tarball of one dependency at $work/$2 and prints its path.
# Arguments: local name, local sha256, upstream URL, upstream sha256.
fetch() {
	local name="$1" sha="$2" url="$3" urlSha="$4" file
	if file="$(localCopy "$name")"; then
		[ "$(sha256 "$file")" = "$sha" ] || die "$file: sha256 is not $sha"
		echo "$file"
		return
	fi
	[ -n "$urlSha" ] || die "no local copy of $name (set DEP_SOURCES), and no sha256 is recorded for $url, so it is not downloaded"
	file="$work/$(basename "$url")"
	say "downloading $url"
	if command -v curl >/dev/null; then curl -fsSL -o "$file" "$url"; else wget -q -O "$file" "$url"; fi \
		|| die "could not download $url"
	[ "$(sha256 "$file")" = "$urlSha" ] || die "$url: sha256 is not $urlSha"
	echo "$file"
}

# The key of this build: what goes into it, and how it is made.
buildKey() {
	{
		echo "$csoundSha $sndfileSha"
		cat "$here/build.sh" "$here"/patches/*
		[ -z "${CMAKE_TOOLCHAIN_FILE:-}" ] || cat "$CMAKE_TOOLCHAIN_FILE"
		echo "$target"
		"$CC" -v 2>&1 | tail -n 1
		"$CXX" -v 2>&1 | tail -n 1
		echo "$DEP_FLAGS"
	} | sha256sum | cut -c1-16
}

key="$(buildKey)"
# Builds that configure at the same time (the normal and the sanitizer builds,
# make and CMake) take turns; the second finds the first's build current.
if command -v flock >/dev/null; then
	exec 9>"$prefix/.lock"
	flock 9
fi
if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$key" ] \
	&& [ -f "$prefix/lib/libcsound64.a" ] && [ -f "$prefix/lib/libsndfile.a" ]; then
	exit 0
fi

installFrom() {
	rm -rf "$prefix/include" "$prefix/lib"
	cp -R "$1/include" "$1/lib" "$prefix/"
	echo "$key" >"$prefix/.built"
}

cache="${OSTREL_DEP_CACHE:-}"
if [ -n "$cache" ] && [ -f "$cache/$key/lib/libcsound64.a" ]; then
	say "using the cached build $cache/$key"
	installFrom "$cache/$key"
	exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-dep.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
mkdir -p "$stage/include/csound" "$stage/lib"

command -v cmake >/dev/null || die "cmake is needed"
for tool in flex bison; do command -v "$tool" >/dev/null || die "$tool is needed to build Csound's parser"; done

cmakeCommon=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON
	-DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX"
	-DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib)
[ -n "${CMAKE_TOOLCHAIN_FILE:-}" ] && cmakeCommon+=(-DCMAKE_TOOLCHAIN_FILE="$CMAKE_TOOLCHAIN_FILE")

say "libsndfile 1.2.2 (log: $work/sndfile.log)"
tarball="$(fetch "$sndfileTar" "$sndfileSha" "$sndfileUrl" "$sndfileUrlSha")" || exit 1
tar -xf "$tarball" -C "$work"
sndfileSrc="$(find "$work" -maxdepth 1 -type d -name 'libsndfile-*' | head -n 1)"
if ! { cmake -S "$sndfileSrc" -B "$work/sndfile-build" "${cmakeCommon[@]}" \
		-DCMAKE_C_FLAGS="$DEP_FLAGS" -DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
		-DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
		-DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULE=OFF \
		&& cmake --build "$work/sndfile-build" -j "$jobs" && cmake --install "$work/sndfile-build"; } >"$work/sndfile.log" 2>&1; then
	tail -n 30 "$work/sndfile.log" >&2
	die "libsndfile did not build"
fi

say "Csound 6.18.1 (log: $work/csound.log)"
tarball="$(fetch "$csoundTar" "$csoundSha" "$csoundUrl" "$csoundUrlSha")" || exit 1
tar -xf "$tarball" -C "$work"
csoundSrc="$(find "$work" -maxdepth 1 -type d -name 'csound-*' | head -n 1)"
for patch in "$here"/patches/csound-*.patch; do
	patch -d "$csoundSrc" -p1 -s <"$patch" || die "$(basename "$patch") does not apply"
done
# Only the static library is built: no utilities, front ends, language
# interfaces, audio or MIDI drivers (the host does the audio), and no
# outside library but libsndfile. It exports nothing (CSOUND_STATIC) and
# loads no library (CSOUND_NO_LIBRARY_LOADING).
csoundFlags="$DEP_FLAGS -DCSOUND_STATIC -DCSOUND_NO_LIBRARY_LOADING"
csoundOptions=()
if [ "$windows" = 1 ]; then
	# MinGW's fixes (each said in dep/patches/ or here): hexadecimal floats read
	# back by strtod; the atomic built-ins instead of a pthread spin lock that
	# does not fit Csound's 4-byte lock; winpthread linked in statically; and a
	# harmless stand-in for the codec libraries Csound's Windows build always
	# names, since this libsndfile has none.
	sysroot="$("$CC" -print-sysroot)"; [ -n "$sysroot" ] || sysroot=/usr/x86_64-w64-mingw32
	csoundFlags="$csoundFlags -include $here/patches/mingw-atof.h -D__USE_MINGW_ANSI_STDIO=1"
	csoundOptions+=(-DPTHREAD_SPIN_LOCK_EXISTS=OFF -DPTHREAD_LIBRARY="$sysroot/lib/libwinpthread.a")
	for codec in FLAC_LIB OGG_LIB VORBIS_LIB VORBISENC_LIB; do
		csoundOptions+=(-D"$codec=$sysroot/lib/libkernel32.a")
	done
fi
if ! { cmake -S "$csoundSrc" -B "$work/csound-build" "${cmakeCommon[@]}" "${csoundOptions[@]}" \
		-DCMAKE_C_FLAGS="$csoundFlags" -DCMAKE_CXX_FLAGS="$csoundFlags" \
		-DCMAKE_PREFIX_PATH="$stage" -DLIBSNDFILE_LIBRARY="$stage/lib/libsndfile.a" -DSNDFILE_H_PATH="$stage/include" \
		-DBUILD_STATIC_LIBRARY=ON -DINIT_STATIC_MODULES=ON -DUSE_DOUBLE=ON \
		-DUSE_GETTEXT=OFF -DUSE_CURL=OFF -DUSE_MP3=OFF -DUSE_GIT_COMMIT=OFF \
		-DBUILD_UTILITIES=OFF -DBUILD_TESTS=OFF -DBUILD_CSBEATS=OFF -DBUILD_JAVA_INTERFACE=OFF \
		-DBUILD_LUA_INTERFACE=OFF -DBUILD_PYTHON_INTERFACE=OFF -DBUILD_CXX_INTERFACE=OFF \
		-DBUILD_DSSI_OPCODES=OFF -DBUILD_OSC_OPCODES=OFF \
		-DUSE_PORTAUDIO=OFF -DUSE_PORTMIDI=OFF -DUSE_JACK=OFF -DUSE_ALSA=OFF -DUSE_PULSEAUDIO=OFF \
		-DUSE_IPMIDI=OFF -DUSE_COREMIDI=OFF -DUSE_AUDIOUNIT=OFF -DUSE_ATOMIC_BUILTIN=ON \
		&& cmake --build "$work/csound-build" -j "$jobs" --target csound64-static; } >"$work/csound.log" 2>&1; then
	tail -n 30 "$work/csound.log" >&2
	die "Csound did not build"
fi
cp "$work/csound-build/libcsound64.a" "$stage/lib/"
cp "$csoundSrc"/include/*.h "$csoundSrc"/include/*.hpp "$work/csound-build/include/float-version.h" \
	"$work/csound-build/include/version.h" "$stage/include/csound/"

if [ -n "$cache" ]; then
	mkdir -p "$cache"
	rm -rf "$cache/$key.tmp.$$"
	cp -R "$stage" "$cache/$key.tmp.$$"
	mv -T "$cache/$key.tmp.$$" "$cache/$key" 2>/dev/null || rm -rf "$cache/$key.tmp.$$"
fi
installFrom "$stage"
say "built: $prefix/lib/libcsound64.a, $prefix/lib/libsndfile.a"
