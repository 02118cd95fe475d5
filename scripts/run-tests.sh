#!/usr/bin/env bash
# Installs, builds and runs the whole TAMZO test suite.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
build_dir="${TAMZO_BUILD_DIR:-$here/build}"
cd "$build_dir"
ctest --output-on-failure --timeout 600 -j "$(nproc)"
