#!/usr/bin/env bash
# Configures and builds the project into build-cmake/ (or $OSTREL_BUILD_DIR), after
# installing whatever Debian packages are missing. Extra arguments go to CMake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BUILD_DIR:-$root/build-cmake}"

bash "$root/scripts/install-deps.sh"
# Csound and libsndfile are built once into dep/ (dep/build.sh); finished
# builds are kept outside the checkout, so a clean clone copies them.
export OSTREL_DEP_CACHE="${OSTREL_DEP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrelrack-dep}"
cmake -S "$root" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
