#!/usr/bin/env bash
# Runs each USD fuzzer briefly from freshly written seeds; builds nothing.
# Usage: Tests/OpenUSDFuzz/run.sh <folder with the fuzzer binaries> [seconds per fuzzer, default 5]
set -euo pipefail
Bin="${1:?folder with FuzzUsdTextLayer, FuzzUsdCrateLayer, FuzzUsdPackage, FuzzUsdStage and OpenUSDFuzzSeeds}"
Seconds="${2:-5}"
Work="$(mktemp -d)"
trap 'rm -rf "$Work"' EXIT
"$Bin/OpenUSDFuzzSeeds" "$Work/seeds"
for Pair in FuzzUsdTextLayer:text FuzzUsdCrateLayer:crate FuzzUsdPackage:package FuzzUsdStage:stage; do
	Fuzzer="${Pair%%:*}"
	Kind="${Pair##*:}"
	mkdir -p "$Work/corpus-$Kind"
	echo "== $Fuzzer for ${Seconds}s"
	"$Bin/$Fuzzer" -max_total_time="$Seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
		-artifact_prefix="$Work/" "$Work/corpus-$Kind" "$Work/seeds/$Kind" 2>&1 | tail -n 12
done
echo "fuzzers: 4 passed, 0 failed"
