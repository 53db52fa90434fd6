#!/usr/bin/env bash
# Part of the test command: the official MCP TypeScript SDK drives the serve commandlet over the
# streamable HTTP transport. Usage: run-extra.sh <main build folder>
set -euo pipefail
cd "$(dirname "$0")/../.."
Build="$(realpath -m "${1:-build}")"
cd Tests/McpClient
# The SDK comes from the lock file; node_modules is installed again only when the lock changed.
Stamp=node_modules/.tesku-lock-sha256
Wanted="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ ! -f "$Stamp" ] || [ "$(cat "$Stamp")" != "$Wanted" ]; then
	npm ci --no-audit --no-fund --loglevel=error > /dev/null
	echo "$Wanted" > "$Stamp"
fi
# The shared test data are where the build's configure found them.
if [ -z "${TESKU_TESTDATA_DIR:-}" ] && [ -f "$Build/Generated/TeskuTestDataPaths.h" ]; then
	TESKU_TESTDATA_DIR="$(sed -n 's/^#define TESKU_TESTDATA_DIR "\(.*\)"$/\1/p' "$Build/Generated/TeskuTestDataPaths.h")"
	export TESKU_TESTDATA_DIR
fi
exec node mcp-client-test.mjs "$Build"
