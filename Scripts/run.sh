#!/usr/bin/env bash
# Sets up, builds and runs the main program: the headless editor on the sample project, with the
# local servers (MCP and the control routes) on the default port, so an agent drives its level.
# Extra arguments go to the program; the port comes from TESKU_MCP_PORT and the token from
# TESKU_MCP_TOKEN or the project's own token file, never from the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Scripts/setup.sh
bash Scripts/build.sh
BUILD_DIR="${TESKU_BUILD_DIR:-build}"
# This run is for agents: the servers start and the control routes (off in an editor until the user
# switches them on) are served, for this run only; the user's own settings file is left as it is.
Settings="[/Script/TeskuCore.TeskuSettings]"
exec "$BUILD_DIR/bin/UnrealEditor-Cmd" -project="$PWD/SampleProject" \
	"-ini:EditorSettings:$Settings:bAutostartServers=True,$Settings:bMcpEnabled=True,$Settings:bControlServerEnabled=True" "$@"
