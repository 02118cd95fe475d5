#!/usr/bin/env bash
# Installs, builds and starts the TAMZO standalone application.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
app="${TAMZO_BUILD_DIR:-$here/build}/TAMZO_artefacts/Release/Standalone/TAMZO"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app"
fi
exec "$app"
