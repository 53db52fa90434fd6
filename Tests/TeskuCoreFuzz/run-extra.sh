#!/usr/bin/env bash
# Part of the test command: runs the core module's fuzzers for a few seconds each.
# Usage: run-extra.sh <main build folder>
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash Scripts/fuzz.sh "${1:-build}" "${TESKU_FUZZ_SECONDS:-2}" TeskuCoreFuzzSeeds \
	FuzzTeskuHost FuzzMcp FuzzCommandParams FuzzRelayRequest FuzzServiceReplies FuzzSecretStore FuzzFailureJournal
