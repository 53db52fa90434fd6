#!/usr/bin/env bash
# Sets up, builds and runs the main program: the local servers on the default port, for the
# sample project. Extra arguments go to the program (for example port=9900); the token comes from
# TESKU_MCP_TOKEN or the project's own token file, never from the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Scripts/setup.sh
bash Scripts/build.sh
BUILD_DIR="${TESKU_BUILD_DIR:-build}"
exec "$BUILD_DIR/bin/UnrealEditor-Cmd" -project="$PWD/SampleProject" -run=TeskuServe "$@"
