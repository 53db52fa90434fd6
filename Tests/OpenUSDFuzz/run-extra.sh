#!/usr/bin/env bash
# Part of the test command: builds the USD fuzzers with clang in their own folder and runs each
# for a few seconds. Usage: run-extra.sh <main build folder>
set -euo pipefail
cd "$(dirname "$0")/../.."
Build="${1:-build}-fuzz"
bash Scripts/fuzz-build.sh "${1:-build}" FuzzUsdTextLayer FuzzUsdCrateLayer FuzzUsdPackage FuzzUsdStage OpenUSDFuzzSeeds
bash Tests/OpenUSDFuzz/run.sh "$Build/bin" "${TESKU_FUZZ_SECONDS:-2}"
