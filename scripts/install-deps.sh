#!/usr/bin/env bash
# Installs the Debian packages the build, the tools and the tests need.
# Does nothing (and asks no registry) when every package is already there.
#
# With --system-csound it installs Debian's own Csound with its full opcode
# libraries instead: the plug-in carries a Csound of its own, and one test
# shows that a system Csound beside it changes nothing.
set -euo pipefail

if [ "${1:-}" = --system-csound ]; then
	packages=(libcsound64-6.0 csound-plugins)
else
packages=(
  build-essential cmake pkg-config patch xz-utils flex bison jq
  libjansson-dev libtinyxml2-dev
  libcairo2-dev libfreetype-dev
  libgtest-dev libgmock-dev locales
  clang libclang-rt-14-dev
)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -q
$sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
