#!/usr/bin/env bash
# Part of the test command: builds the USD fuzzers with clang in their own folder and runs each
# for a few seconds. Usage: run-extra.sh <main build folder>
set -euo pipefail
cd "$(dirname "$0")/../.."
Build="${1:-build}-fuzz"
if [ ! -f "$Build/build.ninja" ]; then
	cmake -S . -B "$Build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESKU_FUZZERS=ON -DTESKU_BENCHMARKS=OFF > /dev/null
fi
ninja -C "$Build" FuzzUsdTextLayer FuzzUsdCrateLayer FuzzUsdPackage OpenUSDFuzzSeeds > /dev/null
bash Tests/OpenUSDFuzz/run.sh "$Build/bin" "${TESKU_FUZZ_SECONDS:-5}"
