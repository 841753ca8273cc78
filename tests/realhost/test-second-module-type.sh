#!/usr/bin/env bash
# The plug-in folder copied under another name, playing another instrument,
# loads beside the original as a second module type: Rack loads both plug-ins,
# creates one module of each, saves both, and each draws its own panel.
set -u
. "$(dirname "$0")/lib.sh"
second=SecondVoice
csd="$root/examples/01-voice.csd"

rack second-type --seconds 4 --also "$second:$csd"
ranCleanly "two module types" || finish
log="$(field log)"
if grep -q "Loaded plugin $second v" "$log" && ! grep -E '^\[[0-9.]+ (warn|fatal) ' "$log" | grep -q "$second"; then
	ok "the copy named $second loads as a plug-in of its own"
else
	fail "the copy named $second did not load cleanly: $(grep -E "$second| warn | fatal " "$log" | head -1) (see $log)"
fi

saved="$(rundir second-type)/patch.vcv"
models="$(jq -r '[.modules[] | "\(.plugin)/\(.model)"] | sort | join(" ")' "$saved" 2>/dev/null)"
if [ "$models" = "Core/Blank OstrelRack/OstrelRack $second/$second" ]; then
	ok "the saved patch holds one module of each type"
else
	fail "the saved patch holds \"$models\", not one OstrelRack/OstrelRack and one $second/$second (see $saved)"
fi

# Each module built its panel from its own folder's .csd: the default
# instrument's 120 px panel and the voice's 150 px one, each in its form colour.
for pair in "OstrelRack:$root/examples/OstrelRack.csd" "$second:$csd"; do
	model="${pair%%:*}"; file="${pair#*:}"
	box="$(panelIn "$(shot second-type)" "$(formColour "$file")" "$reports/second-type-$model.png")"
	width="$(awk '{print $3}' <<<"$box")"
	if [ "$width" = "$(formWidth "$file")" ]; then
		ok "$model draws the panel of $(basename "$file")"
	else
		fail "$model: no $(formWidth "$file") px wide panel in the colour of $(basename "$file") (found: ${box:-none}; see $(shot second-type))"
	fi
done
if grep -q "Csound could not compile" "$(field stdout)"; then
	fail "a module's Csound did not compile (see $(field stdout))"
else
	ok "both modules' instruments compile"
fi
finish
