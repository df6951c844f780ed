#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs every test through ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages
build_morvane

export QT_QPA_PLATFORM=offscreen
cd "$MORVANE_BUILD"
ctest --output-on-failure --parallel "$(nproc)" "$@"
