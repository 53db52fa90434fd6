#!/usr/bin/env bash
# Part of the test command: the Khronos glTF validator checks every GLB the suites wrote (exports
# and patched files). Usage: run-extra.sh <main build folder>
set -euo pipefail
cd "$(dirname "$0")/../.."
Build="$(realpath -m "${1:-build}")"
cd Tests/GltfValidator
# The validator comes from the lock file; node_modules is installed again only when the lock changed.
Stamp=node_modules/.tesku-lock-sha256
Wanted="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ ! -f "$Stamp" ] || [ "$(cat "$Stamp")" != "$Wanted" ]; then
	npm ci --no-audit --no-fund --loglevel=error > /dev/null
	echo "$Wanted" > "$Stamp"
fi
exec node validate.mjs "$Build"
