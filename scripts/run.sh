#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tavrello.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh" --target tavrello
exec "${TAVRELLO_BUILD_DIR:-$root/build}/bin/tavrello" "$@"
