#!/usr/bin/env bash
# Configures and builds everything into build/ (or $TESKU_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${TESKU_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
	cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
# The build ends with the plug-in's recipe content (Content/Recipes), made by the programs it built.
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
