#!/usr/bin/env bash
# Fails when any C++ file in the repository differs from what clang-format
# (Debian's, with the root .clang-format) would write.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if ! command -v clang-format >/dev/null 2>&1; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    # Wait for the package manager's lock, as scripts/install-deps.sh does.
    apt_options=(-o DPkg::Lock::Timeout=600)
    "${sudo_cmd[@]}" apt-get "${apt_options[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_options[@]}" install -y -qq --no-install-recommends clang-format
fi

git ls-files -z '*.cpp' '*.h' | xargs -0 -n 20 clang-format --dry-run --Werror
echo "Formatting: every C++ file matches .clang-format"
