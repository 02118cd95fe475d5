#!/usr/bin/env bash
# Installs, builds and starts the TAMZO standalone application. Only the application and what it
# needs are built; a second run finds nothing changed and starts it at once.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" --target TAMZO_Standalone
app="${TAMZO_BUILD_DIR:-$here/build}/TAMZO_artefacts/Release/Standalone/TAMZO"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app"
fi
exec "$app"
