#!/usr/bin/env bash
# Renders the panels the README shows: docs/<name>.png from each
# examples/<name>.csd other than the default instrument, through the stand-in
# host at scale 2, as a patch author sees them after the module has run for a
# moment. The docs test compares the committed pictures with what this renders.
#
#   scripts/render-docs.sh [DEST]   writes into DEST (default docs/)
#
# Builds first, unless OSTREL_TOOL names the ostrelrack program to use.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dest="${1:-$root/docs}"
tool="${OSTREL_TOOL:-}"
if [ -z "$tool" ]; then
	bash "$root/scripts/build.sh"
	tool="${OSTREL_BUILD_DIR:-$root/build}/tools/ostrelrack"
fi
mkdir -p "$dest"
for csd in "$root"/examples/*.csd; do
	name="$(basename "$csd" .csd)"
	# The default instrument is the one scripts/main.sh renders; no picture of it.
	[ "$name" = OstrelRack ] && continue
	log="$("$tool" render "$csd" --png "$dest/$name.png" --scale 2 2>&1)" || { echo "$log" >&2; exit 1; }
	echo "wrote $dest/$name.png"
done
