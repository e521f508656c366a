#!/usr/bin/env bash
# Installs what is missing, then configures and builds Tavrello into build/ with every core.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${TAVRELLO_BUILD_DIR:-$root/build}"
# Configure only a folder that has no build system yet: once one is there, the build itself
# re-runs CMake when a CMakeLists.txt or cmake/ file changes (also after a configure that failed),
# and an unneeded configure costs seconds before anything is built.
if [ ! -f "$build/CMakeCache.txt" ] || { [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; }; then
  generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" "$@"
