#!/usr/bin/env bash
# Runs two builds of `ostrelrack run` over the tests' fixtures and the examples
# with the same command lines (every CV input and parameter driven, every
# output dumped and written to a WAV file, at two rates, and plotted; and
# written to a WAV file alone, which the tool writes its own way) and says
# which dumps, WAV files, plots, summaries or exit statuses differ by a single
# byte.
#
#   tests/tools/compare-run-outputs.sh BEFORE AFTER
#
# BEFORE and AFTER are commands that start the tool, by absolute paths (split at spaces, so
# "env LD_LIBRARY_PATH=/old/host /old/tools/ostrelrack" works). Exits 1 when
# anything differs, 0 when all of it matches.
set -uo pipefail
if [ $# -ne 2 ]; then
	echo "usage: $0 BEFORE AFTER" >&2
	exit 2
fi
before=$1
after=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Files that loop for ever, wait on purpose, or write into pipes of their own.
skipped='forever|slow|fifo_writer|closed_pipe_child'

# What drives input k and parameter j: signals of every kind, in turn.
signals=("sine:220:3" "gate:0.01:0.003" "steps:0@0,~5@0.2,-1@0.3" "dc:1,-2,3" "impulse:100")
inputArgs() {
	local k
	for ((k = 0; k < $1; k++)); do
		printf -- '--input %d=%s ' "$k" "${signals[k % ${#signals[@]}]}"
	done
}
paramArgs() {
	local j
	for ((j = 0; j < $1; j++)); do
		if ((j % 2 == 0)); then
			printf -- '--param %d=0@0,~1@0.2,0.3@0.35 ' "$j"
		else
			printf -- '--param %d=0.7 ' "$j"
		fi
	done
}

# Counts the interface section's lines of the given type words: up to the first line holding "</", each line's
# type word from its first character to the first space.
countLines() {
	awk -v pattern="$2" '/<\// { exit } $0 ~ "^(" pattern ") " { n++ } END { print n + 0 }' "$1"
}

# Plays file with a variant's options under tool into folder out/; "-" dumps on standard output.
play() {
	local tool=$1 out=$2 file=$3
	shift 3
	mkdir -p "$out"
	(cd "$out" && $tool run "$file" --quiet "$@" >stdout.txt 2>stderr.txt; echo $? >status.txt)
	# A lone .csd plays from a temporary folder of a name of its own.
	sed -i 's|/ostrelrack-[A-Za-z0-9]\{6\}/|/ostrelrack-XXXXXX/|g' "$out/stderr.txt"
	# libsndfile stamps the WAV file's PEAK chunk with the time it was written.
	if [ -f "$out/out.wav" ]; then
		local peak
		peak=$(grep -obUa PEAK "$out/out.wav" | head -1 | cut -d: -f1)
		if [ -n "$peak" ]; then
			printf '\0\0\0\0' | dd of="$out/out.wav" bs=1 seek=$((peak + 12)) conv=notrunc status=none
		fi
	fi
}

cases=0
differing=0
for file in "$root"/tests/fixtures/*/*.csd "$root"/examples/*.csd; do
	name="$(basename "$(dirname "$file")")-$(basename "$file" .csd)"
	if [[ "$name" =~ $skipped ]]; then
		continue
	fi
	inputs=$(countLines "$file" cvinput)
	params=$(countLines "$file" "rslider|button|checkbox|combobox")
	drive="$(inputArgs "$inputs")$(paramArgs "$params")"
	for variant in a b c; do
		if [ $variant = a ]; then
			options="--seconds 0.5 --dump-outputs dump.txt --output-wav out.wav --plot plot.png $drive"
		elif [ $variant = b ]; then
			options="--sample-rate 48000 --samples 20000 --raw-volts --dump-outputs - --output-wav out.wav $drive"
		else
			# The WAV file alone, which the tool writes a stretch of frames at a time.
			options="--samples 30000 --output-wav out.wav $drive"
		fi
		# shellcheck disable=SC2086
		play "$before" "$work/$name-$variant/before" "$file" $options
		# shellcheck disable=SC2086
		play "$after" "$work/$name-$variant/after" "$file" $options
		cases=$((cases + 1))
		for part in status.txt stdout.txt stderr.txt dump.txt out.wav plot.png; do
			b="$work/$name-$variant/before/$part"
			a="$work/$name-$variant/after/$part"
			if [ -e "$b" ] || [ -e "$a" ]; then
				if ! cmp -s "$b" "$a"; then
					echo "differs: $name ($variant) $part"
					differing=$((differing + 1))
				fi
			fi
		done
	done
	echo "$name: $inputs inputs, $params parameters, status $(cat "$work/$name-a/after/status.txt")/$(cat "$work/$name-b/after/status.txt")/$(cat "$work/$name-c/after/status.txt")"
done
echo "$cases runs compared, $differing files differ"
[ $differing -eq 0 ]
