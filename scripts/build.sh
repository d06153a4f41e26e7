#!/usr/bin/env bash
# Configures (once, or again when given cache settings such as
# -DVARNETA_WERROR=ON) and builds the project with g++ into ./build: every
# target, or only those named in $VARNETA_BUILD_TARGETS (and what they need).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VARNETA_BUILD_DIR:-$root/build}"
# ccache, when installed, keeps compiled objects across builds and clones;
# paths under the clone's parent are hashed relative to it, so another
# clone beside this one reuses them.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
  export CCACHE_NOHASHDIR=1
fi
if [ ! -f "$build/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc "${launcher[@]}" "$@"
fi
targets=()
for t in ${VARNETA_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "${VARNETA_JOBS:-$(nproc)}" "${targets[@]}"
