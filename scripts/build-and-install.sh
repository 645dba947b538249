#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in Release and installs the
# VST3 bundle into ~/.vst3, where Linux hosts look for it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALVANE_BUILD_DIR:-$root/build-release}"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_TOOLS=OFF
cmake --build "$build" --target Halvane_VST3 --parallel "$(nproc)"

bundle="$build/Halvane_artefacts/Release/VST3/Halvane.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Halvane.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Halvane.vst3"
