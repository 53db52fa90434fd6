#!/usr/bin/env bash
# Part of the test command: runs the JSON reader's fuzzer for a few seconds. Usage: run-extra.sh <main build folder>
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash Scripts/fuzz.sh "${1:-build}" "${TESKU_FUZZ_SECONDS:-2}" JsonFuzzSeeds FuzzJson
