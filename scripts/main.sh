#!/usr/bin/env bash
# Builds the plug-in folder and exercises it through the stand-in host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"
"$build/tools/ostrelrack" load "$build/plugins/OstrelRack"
