#!/usr/bin/env bash
# The same patch gives the same samples on Windows as on Linux: a module whose
# output is cabled back into its own input (fixtures/self-wired.vcv) records
# what it sends and what comes back (fixtures/recorded-samples.csd) in the
# Rack 2 host for Windows under Wine and in the Linux Rack 2 host, both
# builds of the same copy of the checkout: their first two seconds agree to
# 1e-5, and on both what comes back through the cable is what went out.
set -u
. "$(dirname "$0")/lib.sh"
sameLinuxPlugin || finish

# recordIn KIT NAME RAW PATH-IN-CSD: one run of the self-wired patch.
recordIn() {
	local kit="$1" name="$2" raw="$3" inCsd="$4"
	rm -f "$raw"
	sed "s#@FILE@#$inCsd#" "$fixtures/recorded-samples.csd" >"$reports/$name.csd"
	bash "$kit" run --name "$name" --patch "$fixtures/self-wired.vcv" --csd "$reports/$name.csd" --seconds 3 >"$reports/$name.txt" 2>&1
}

# The two hosts at once: each kit has a cache and an X display of its own.
linuxRaw="$reports/samples-linux.raw" windowsRaw="$reports/samples-windows.raw"
recordIn "$linuxKit" samples-linux "$linuxRaw" "$linuxRaw" &
linuxRun=$!
# Wine maps Z: to the Linux root; Csound takes forward slashes on Windows too.
recordIn "$REAL_RACK" samples-windows "$windowsRaw" "Z:$windowsRaw"
wait "$linuxRun"
report="$reports/samples-linux.txt"
P=real-rack2 ranCleanly "the self-wired patch in the Linux Rack 2 host" || finish
report="$reports/samples-windows.txt"
ranCleanly "the self-wired patch in the Windows host" || finish

# Prints "FRAMES WORST PEAK-OUT PEAK-IN-LINUX PEAK-IN-WINDOWS", or "short N M".
result="$(python3 - "$linuxRaw" "$windowsRaw" <<'PY'
import struct, sys
frames = 2 * 44100
def read(path):
    data = open(path, "rb").read()
    n = min(len(data) // 8, frames)
    return struct.unpack("<%df" % (2 * n), data[:8 * n])
a, b = read(sys.argv[1]), read(sys.argv[2])
if len(a) < 2 * frames or len(b) < 2 * frames:
    print("short %d %d" % (len(a) // 2, len(b) // 2)); sys.exit()
worst = max(abs(x - y) for x, y in zip(a, b))
peak = lambda v: max(abs(x) for x in v)
print("%d %.3g %.3g %.3g %.3g" % (frames, worst, peak(a[0::2]), peak(a[1::2]), peak(b[1::2])))
PY
)"
read -r count worst peak linuxIn windowsIn <<<"$result"
if [ "$count" = short ]; then
	fail "a host recorded fewer than two seconds: frames $worst (Linux) and $peak (Windows); see $reports/samples-*.txt"
	finish
fi
if awk -v w="$worst" -v p="$peak" 'BEGIN { exit !(w <= 1e-5 && p > 0.1) }'; then
	ok "Windows and Linux give the same $count frames out and back in to $worst (peak $peak V)"
else
	fail "Windows and Linux differ by $worst over $count frames (peak $peak V; raw files $linuxRaw and $windowsRaw)"
fi
# Without the cable both hosts would record silence at IN, and agree.
if awk -v a="$linuxIn" -v b="$windowsIn" -v p="$peak" 'BEGIN { exit !(a > 0.9 * p && b > 0.9 * p) }'; then
	ok "on both hosts the cable brings the output back into IN (peak $linuxIn V on Linux, $windowsIn V on Windows)"
else
	fail "IN received peaks of $linuxIn V (Linux) and $windowsIn V (Windows) of the $peak V sent"
fi
finish
